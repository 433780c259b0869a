// Find and replace inside a note being edited: the "find" extension that
// installs the search plug-in, the literal, case-blind query whose
// replacement keeps the matched text's marks, and the operations the find
// bar and the card editor call.
//
// The plug-in asks the query for one match at a time, from the document's
// start each time, after every edit and selection change. The query here
// keeps each textblock's matches by the block node, so an edit rescans only
// the blocks it touched, and answers those asks from one sorted list per
// document: the work of a keystroke grows with the document, not with its
// square.
import { Extension } from '@tiptap/core'
import { Fragment, Slice } from '@tiptap/pm/model'
import { Plugin, TextSelection } from '@tiptap/pm/state'
import { ReplaceStep, StepMap } from '@tiptap/pm/transform'
import { Decoration, DecorationSet } from '@tiptap/pm/view'
import {
  SearchQuery, findNext, findPrev, getMatchHighlights, getSearchState, search, setSearchState,
} from 'prosemirror-search'

const SPECIAL = /[.*+?^${}()|[\]\\]/g

/** The text as a regular expression that matches it literally. */
export const escapeLiteral = (text) => String(text).replace(SPECIAL, '\\$&')

// A textblock's text as the plug-in matches it: a leaf is one object character.
function blockText(block) {
  let text = ''
  block.forEach((child) => {
    if (child.isText) text += child.text
    else if (child.isLeaf) text += '\ufffc'
    else text += ` ${blockText(child)} `
  })
  return text
}

// The marks a replacement wears: those of the node at the match's start,
// less the non-inclusive ones the node at its end does not carry (as a
// resolved position's marksAcross answers).
function marksAcross(after, next) {
  let marks = after.marks
  for (let i = 0; i < marks.length; i++) {
    if (marks[i].type.spec.inclusive === false && (!next || !marks[i].isInSet(next.marks))) marks = marks[i--].removeFromSet(marks)
  }
  return marks
}

export class LiteralFindQuery extends SearchQuery {
  constructor(text, replacement = '') {
    super({ search: escapeLiteral(text), replace: replacement, caseSensitive: false, regexp: true, wholeWord: false })
    this.text = String(text)
    this.replacement = String(replacement)
    this.pattern = this.valid ? new RegExp(this.search, 'giu') : null
    this.inBlock = new WeakMap() // textblock -> [from, to, from, to, ...] in its content
    this.inDoc = new WeakMap() // document -> [{from, to, matchStart}] in order
  }

  /** A textblock's matches, left to right without overlap, as offsets into its content. */
  blockMatches(block) {
    let found = this.inBlock.get(block)
    if (found) return found
    found = []
    if (this.pattern) {
      const text = blockText(block)
      this.pattern.lastIndex = 0
      for (let m = this.pattern.exec(text); m; m = this.pattern.exec(text)) {
        found.push(m.index, m.index + m[0].length)
        if (m[0].length === 0) this.pattern.lastIndex++
      }
    }
    this.inBlock.set(block, found)
    return found
  }

  /** Every match of the document in order, as the plug-in's scan from the start finds them. */
  allMatches(doc) {
    let all = this.inDoc.get(doc)
    if (all) return all
    all = []
    const walk = (node, start) => {
      if (node.inlineContent) {
        const found = this.blockMatches(node)
        for (let i = 0; i < found.length; i += 2) all.push({ from: start + found[i], to: start + found[i + 1], matchStart: start })
        return
      }
      if (node.isLeaf) return
      let pos = start
      node.forEach((child) => {
        walk(child, pos + 1)
        pos += child.nodeSize
      })
    }
    walk(doc, 0)
    this.inDoc.set(doc, all)
    return all
  }

  // The first match that starts at or after `from`, from the kept list; a
  // start inside a kept match (where an overlapping match may begin) and a
  // bounded range are scanned as the plug-in scans them.
  findNext(state, from = 0, to = state.doc.content.size) {
    if (!this.valid || from >= to) return null
    if (to !== state.doc.content.size) return super.findNext(state, from, to)
    const all = this.allMatches(state.doc)
    let low = 0
    let high = all.length
    while (low < high) {
      const mid = (low + high) >> 1
      if (all[mid].from < from) low = mid + 1
      else high = mid
    }
    if (low > 0 && all[low - 1].to > from) return super.findNext(state, from, to)
    const m = all[low]
    return m ? { from: m.from, to: m.to, match: null, matchStart: m.matchStart } : null
  }

  // One plain text node with the marks over the whole match, never a pattern.
  getReplacements(state, result) {
    const $from = state.doc.resolve(result.from)
    const marks = $from.marksAcross(state.doc.resolve(result.to)) ?? []
    return [{ from: result.from, to: result.to, insert: this.insertion(state.schema, marks) }]
  }

  insertion(schema, marks) {
    return this.replacement === '' ? Slice.empty : new Slice(Fragment.from(schema.text(this.replacement, marks)), 0, 0)
  }

  /** The node with every match replaced, in one walk over it; unchanged nodes are kept as they are. */
  replacedIn(node, schema) {
    if (node.inlineContent) return this.replacedBlock(node, schema)
    if (node.isLeaf) return node
    const children = []
    let changed = false
    node.forEach((child) => {
      const next = this.replacedIn(child, schema)
      changed ||= next !== child
      children.push(next)
    })
    return changed ? node.copy(Fragment.fromArray(children)) : node
  }

  replacedBlock(block, schema) {
    const found = this.blockMatches(block)
    if (found.length === 0) return block
    const parts = []
    const put = (node) => {
      const last = parts[parts.length - 1]
      if (last?.isText && node.isText && last.sameMarkup(node)) parts[parts.length - 1] = last.withText(last.text + node.text)
      else parts.push(node)
    }
    // The node a match ends at (the one after its end), found by a cursor
    // that only moves forward, as the match ends do.
    let endIndex = 0
    let endStart = 0
    const nodeAt = (offset) => {
      while (endIndex < block.childCount && endStart + block.child(endIndex).nodeSize <= offset) {
        endStart += block.child(endIndex).nodeSize
        endIndex++
      }
      return endIndex < block.childCount ? block.child(endIndex) : null
    }
    let m = 0
    let pos = 0
    block.forEach((child) => {
      const end = pos + child.nodeSize
      let at = pos
      while (at < end) {
        const matchFrom = m < found.length ? found[m] : Infinity
        if (at < matchFrom) {
          const stop = Math.min(end, matchFrom)
          put(child.isText ? child.cut(at - pos, stop - pos) : child)
          at = stop
          continue
        }
        const matchTo = found[m + 1]
        if (at === matchFrom && this.replacement !== '') put(schema.text(this.replacement, marksAcross(child, nodeAt(matchTo))))
        at = Math.min(end, matchTo)
        if (at === matchTo) m += 2
      }
      pos = end
    })
    return block.copy(Fragment.fromArray(parts))
  }
}

// The highlights of the matches, as the plug-in's own state holds them. The
// plug-in builds its set with DecorationSet.create, which looks through every
// match for each top-level block (the square of the note's length at one
// match a line); here each block's set is built from its own matches only,
// and the top level from those, which is the same set.
function highlights(state, query, range) {
  if (!query.valid) return DecorationSet.empty
  const { selection } = state
  const matches = []
  for (let pos = range ? range.from : 0, end = range ? range.to : state.doc.content.size; ;) {
    const next = query.findNext(state, pos, end)
    if (!next) break
    matches.push(next)
    pos = Math.max(next.to, pos + 1)
  }
  if (matches.length === 0) return DecorationSet.empty
  const children = []
  let m = 0
  state.doc.forEach((block, start) => {
    const inner = []
    while (m < matches.length && matches[m].to <= start + block.nodeSize) {
      const { from, to } = matches[m++]
      const active = from === selection.from && to === selection.to
      inner.push(Decoration.inline(from - start - 1, to - start - 1, { class: active ? 'ProseMirror-active-search-match' : 'ProseMirror-search-match' }))
    }
    if (inner.length === 0) return
    const set = DecorationSet.create(block, inner)
    if (set !== DecorationSet.empty) children.push(start, start + block.nodeSize, set)
  })
  return children.length ? new DecorationSet([], children) : DecorationSet.empty
}

/** The search plug-in (its key, its state, its commands), with its state kept
    as its own apply keeps it but highlighted by `highlights`. */
export function findPlugin() {
  const library = search({ initialQuery: new LiteralFindQuery('') })
  const { init } = library.spec.state
  let State = null
  const make = (query, range, state) => new State(query, range, highlights(state, query, range))
  return new Plugin({
    ...library.spec,
    state: {
      init(config, state) {
        const first = init(config, state)
        State = first.constructor
        return first
      },
      apply(tr, current, oldState, state) {
        const set = tr.getMeta(library.spec.key)
        if (set) return make(set.query, set.range, state)
        if (!tr.docChanged && !tr.selectionSet) return current
        let { range } = current
        if (range) {
          const from = tr.mapping.map(range.from, 1)
          const to = tr.mapping.map(range.to, -1)
          range = from < to ? { from, to } : null
        }
        return make(current.query, range, state)
      },
    },
  })
}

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
