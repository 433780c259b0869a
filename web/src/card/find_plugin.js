// The search plug-in as the find extension installs it.
import { Plugin } from '@tiptap/pm/state'
import { Decoration, DecorationSet } from '@tiptap/pm/view'
import { search } from 'prosemirror-search'
import { LiteralFindQuery } from './find_query.js'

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
