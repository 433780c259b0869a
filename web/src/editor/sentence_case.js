// Sentence case over the selection (or the current block): the first letter
// or digit of each sentence up, every other letter down, code left as it is.
import { Extension } from '@tiptap/core'
import { TextSelection } from '@tiptap/pm/state'

const ENDS = '.!?'
const CLOSERS = '”’)]»"\''

function caseRange(tr, from, to, textStyle) {
  let atStart = true
  let afterEnd = false // punctuation seen, waiting for white space
  let touched = false
  tr.doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.isTextblock) {
      atStart = true
      afterEnd = false
      if (!node.type.spec.code) touched = true
      return true
    }
    if (!node.isText) {
      if (node.isInline && afterEnd) { atStart = true; afterEnd = false }
      return true
    }
    const keep = parent.type.spec.code || node.marks.some((m) => m.type.spec.code)
    const start = Math.max(from, pos)
    const end = Math.min(to, pos + node.nodeSize)
    const text = node.text.slice(start - pos, end - pos)
    let out = ''
    for (const ch of text) {
      let next = ch
      if (/[\p{L}\p{N}]/u.test(ch)) {
        if (!keep) {
          const changed = atStart ? ch.toUpperCase() : ch.toLowerCase()
          if (changed.length === ch.length) next = changed
        }
        atStart = false
        afterEnd = false
      } else if (ENDS.includes(ch)) {
        afterEnd = true
      } else if (/\s/.test(ch)) {
        if (afterEnd) { atStart = true; afterEnd = false }
      } else if (!CLOSERS.includes(ch)) {
        afterEnd = false
      }
      out += next
    }
    if (out !== text && !keep) {
      const marks = node.marks.map((m) => (m.type === textStyle
        ? (m.attrs.textCase ? stripCase(m) : m) : m)).filter(Boolean)
      tr.replaceWith(start, end, tr.doc.type.schema.text(out, marks))
    }
    return false
  })
  return touched
}

function stripCase(mark) {
  const attrs = { ...mark.attrs, textCase: null }
  const empty = ['textColor', 'highlight', 'fontFamily', 'fontSize', 'textCase'].every((f) => attrs[f] == null)
  return empty ? null : mark.type.create(attrs)
}

export const SentenceCase = Extension.create({
  name: 'sentenceCase',
  addCommands() {
    return {
      sentenceCase: () => ({ tr, dispatch, state }) => {
        const { selection } = tr
        let ranges = selection.ranges.map((r) => ({ from: r.$from.pos, to: r.$to.pos }))
        if (selection.empty) {
          const { $from } = selection
          if (!$from.parent.isTextblock) return false
          ranges = [{ from: $from.start(), to: $from.end() }]
        }
        const anchor = selection.anchor
        const head = selection.head
        let touched = false
        for (const { from, to } of ranges) {
          if (caseRange(tr, from, to, state.schema.marks.textStyle)) touched = true
        }
        if (dispatch && touched) tr.setSelection(TextSelection.create(tr.doc, anchor, head))
        return touched
      },
    }
  },
})
