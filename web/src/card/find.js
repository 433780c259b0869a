// Find and replace inside a note being edited: the "find" extension that
// installs the search plug-in, and the operations the find bar and the card
// editor call.
import { Extension } from '@tiptap/core'
import { TextSelection } from '@tiptap/pm/state'
import { ReplaceStep, StepMap } from '@tiptap/pm/transform'
import { findNext, findPrev, getMatchHighlights, getSearchState, setSearchState } from 'prosemirror-search'
import { findPlugin } from './find_plugin.js'
import { LiteralFindQuery } from './find_query.js'

export { escapeLiteral, LiteralFindQuery } from './find_query.js'

export const FindExtension = Extension.create({
  name: 'find',
  addProseMirrorPlugins() {
    return [findPlugin()]
  },
})

const queryOf = (editor) => getSearchState(editor.state)?.query ?? null

function setQuery(editor, query) {
  editor.view.dispatch(setSearchState(editor.state.tr, query))
}

/** Every match of the present query: {from, to} in document order. */
export function findMatches(editor) {
  const set = getMatchHighlights(editor.state)
  return set.find().map((d) => ({ from: d.from, to: d.to }))
}

/** {searching, total, current} of the present query and selection. */
export function findCounter(editor) {
  const query = queryOf(editor)
  if (!query || !query.valid) return { searching: false, total: 0, current: 0 }
  const matches = findMatches(editor)
  const { from, to } = editor.state.selection
  const at = matches.findIndex((m) => m.from === from && m.to === to)
  return { searching: true, total: matches.length, current: at + 1 }
}

export function counterText({ searching, total, current }) {
  if (!searching) return ''
  if (total === 0) return 'No matches'
  if (current > 0) return `${current} of ${total}`
  return total === 1 ? '1 match' : `${total} matches`
}

function scrollActive(editor) {
  requestAnimationFrame(() => {
    if (editor.isDestroyed) return
    const active = editor.view.dom.querySelector('.ProseMirror-active-search-match')
    active?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' })
  })
}

function select(editor, match) {
  const tr = editor.state.tr.setSelection(TextSelection.create(editor.state.doc, match.from, match.to))
  editor.view.dispatch(tr.scrollIntoView())
  scrollActive(editor)
}

/** Searches for the text and selects the first match at or after the selection's start. */
export function searchFor(editor, text, replacement = '') {
  setQuery(editor, new LiteralFindQuery(text, replacement))
  if (text === '') return
  const matches = findMatches(editor)
  if (matches.length === 0) return
  const start = editor.state.selection.from
  select(editor, matches.find((m) => m.from >= start) ?? matches[0])
}

export function nextMatch(editor) {
  findNext(editor.state, editor.view.dispatch)
  scrollActive(editor)
}

export function previousMatch(editor) {
  findPrev(editor.state, editor.view.dispatch)
  scrollActive(editor)
}

function replacing(editor, replacement) {
  const query = queryOf(editor)
  if (!(query instanceof LiteralFindQuery) || !query.valid || !editor.isEditable) return null
  const next = new LiteralFindQuery(query.text, replacement)
  setQuery(editor, next)
  return next
}

/** Replaces the selected match and selects the next; only selects when the selection is not on the next match. */
export function replaceCurrent(editor, replacement) {
  if (!replacing(editor, replacement)) return
  const matches = findMatches(editor)
  if (matches.length === 0) return
  const { from, to } = editor.state.selection
  const index = matches.findIndex((m) => m.from >= from)
  const target = matches[index < 0 ? 0 : index]
  if (!(target.from === from && target.to === to)) { select(editor, target); return }
  const query = queryOf(editor)
  const tr = editor.state.tr
  for (const r of query.getReplacements(editor.state, { from, to, match: null, matchStart: from })) {
    tr.replace(r.from, r.to, r.insert)
  }
  const end = tr.mapping.map(to)
  editor.view.dispatch(tr)
  const after = findMatches(editor)
  const following = after.find((m) => m.from >= end) ?? after[0]
  if (following) select(editor, following)
  else editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, tr.mapping.map(from, -1), end)))
  scrollActive(editor)
}

/**
 * Replaces every match in one transaction (one undo). The document is
 * rebuilt in one walk and goes in as one step from the first match to the
 * last: a step per match would copy the document once for each. The
 * selection moves as it would through a step per match.
 */
export function replaceEvery(editor, replacement) {
  if (!replacing(editor, replacement)) return
  const query = queryOf(editor)
  const { state } = editor
  const matches = query.allMatches(state.doc)
  if (matches.length === 0) return
  const size = query.replacement.length
  const replaced = query.replacedIn(state.doc, state.schema)
  const first = matches[0].from
  const last = matches[matches.length - 1].to
  const grown = replaced.content.size - state.doc.content.size
  const tr = state.tr.step(new ReplaceStep(first, last, replaced.slice(first, last + grown)))
  const exact = new StepMap(matches.flatMap((m) => [m.from, m.to - m.from, size]))
  editor.view.dispatch(tr.setSelection(state.selection.map(tr.doc, exact)))
}

export function clearFind(editor) {
  if (!editor.isDestroyed) setQuery(editor, new LiteralFindQuery(''))
}

/** The selected text when it is not empty and lies within one line; else null. */
export function seedFromSelection(editor) {
  const { from, to, $from, $to, empty } = editor.state.selection
  if (empty || !$from.sameParent($to)) return null
  let broken = false
  editor.state.doc.nodesBetween(from, to, (node) => {
    if (node.type.name === 'hardBreak') broken = true
  })
  if (broken) return null
  const text = editor.state.doc.textBetween(from, to, '\n', '\ufffc')
  return text === '' ? null : text
}
