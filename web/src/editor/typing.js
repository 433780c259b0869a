// What typing does in a note: markdown-like bold and italic that leave
// arithmetic alone, smart quotes and dashes that stay out of code, links and
// addresses being typed, and the user's spell-check, smart-typography and
// default face and size preferences.
import { Extension, InputRule, markInputRule } from '@tiptap/core'
import { Bold as LibraryBold } from '@tiptap/extension-bold'
import { Italic as LibraryItalic } from '@tiptap/extension-italic'
import { Plugin, PluginKey } from '@tiptap/pm/state'

// The text between markers starts with a letter or digit and ends with
// neither white space nor the marker; a single letter or digit is enough.
const inner = (marker) => `([\\p{L}\\p{N}](?:[^${marker}]*[^\\s${marker}])?)`

export const Bold = LibraryBold.extend({
  addInputRules() {
    return [
      markInputRule({ find: new RegExp(`(?:^|\\s)(\\*\\*${inner('*')}\\*\\*)$`, 'u'), type: this.type }),
      markInputRule({ find: new RegExp(`(?:^|\\s)(__${inner('_')}__)$`, 'u'), type: this.type }),
    ]
  },
})

export const Italic = LibraryItalic.extend({
  addInputRules() {
    return [
      markInputRule({ find: new RegExp(`(?:^|\\s)(\\*(?!\\*)${inner('*')}\\*)$`, 'u'), type: this.type }),
      markInputRule({ find: new RegExp(`(?:^|\\s)(_(?!_)${inner('_')}_)$`, 'u'), type: this.type }),
    ]
  },
})

// Something being typed as an address, which smart typography keeps out of:
// the text before the caret ends in one of these starts followed by no white
// space. Every start is itself free of white space, so only the run of
// non-space text just before the caret can hold one.
const ADDRESS_START = /https?:\/\/|www\.|\S@|[A-Za-z]:[\\/]|\\\\/iy
const SPACE = /\s/

// At most `length` characters of the block's text before `offset` (a leaf is one object character).
const textBefore = (block, offset, length) => block.textBetween(Math.max(0, offset - length), offset, undefined, '\ufffc')

/**
 * Whether the block's text before `offset` ends in an address being typed.
 * It reads back from the caret in windows that double, so a keystroke costs
 * the run of non-space text before the caret (up to the nearest address
 * start), not the whole paragraph.
 */
export function addressBeingTyped(block, offset) {
  let scanned = 0
  for (let size = 64; ; size *= 2) {
    const text = textBefore(block, offset, size)
    for (let i = text.length - scanned - 1; i >= 0; i--) {
      if (SPACE.test(text[i])) return false
      ADDRESS_START.lastIndex = i
      if (ADDRESS_START.test(text)) return true
    }
    if (size >= offset) return false
    scanned = text.length
  }
}

/** Whether smart typography may change text typed at `pos`. */
export function smartTypingAllowed(editor, state, pos) {
  if (!editor.storage.typingPreferences?.smartTypography) return false
  const $pos = state.doc.resolve(pos)
  if ($pos.parent.type.spec.code) return false
  const marks = $pos.marks()
  if (marks.some((m) => m.type.spec.code || m.type.name === 'link')) return false
  return !addressBeingTyped($pos.parent, $pos.parentOffset)
}

const OPENS_AFTER = /[\s([{]/

function smartRule(editor, find, replacement) {
  return new InputRule({
    find,
    handler: ({ state, range, match }) => {
      if (!smartTypingAllowed(editor, state, range.from)) return null
      const text = typeof replacement === 'function' ? replacement(state, range, match) : replacement
      state.tr.insertText(text, range.from, range.to)
      return undefined
    },
  })
}

function quote(opening, closing) {
  return (state, range) => {
    const $from = state.doc.resolve(range.from)
    const last = textBefore($from.parent, $from.parentOffset, 1)
    return last === '' || OPENS_AFTER.test(last) ? opening : closing
  }
}

export function smartTypographyRules(editor) {
  return [
    smartRule(editor, /\.\.\.$/, '…'),
    smartRule(editor, /--([^\S\r\n])$/, (_s, _r, match) => `—${match[1]}`),
    smartRule(editor, /"$/, quote('“', '”')),
    smartRule(editor, /'$/, quote('‘', '’')),
  ]
}

const DEFAULT_SIZE = 15

/** The text style new capture text wears by the preferences, or null. */
export function defaultTextStyle(schema, prefs) {
  const face = prefs.fontFace || null
  const size = prefs.fontSize && prefs.fontSize !== DEFAULT_SIZE ? prefs.fontSize : null
  if (!face && !size) return null
  return schema.marks.textStyle.create({ fontFamily: face, fontSize: size })
}

const isEmptyDoc = (doc) => doc.childCount === 1 && doc.firstChild.isTextblock && doc.firstChild.content.size === 0

export const RESTORED_TEXT_META = 'quilloryRestoredText'

export const TypingPreferences = Extension.create({
  name: 'typingPreferences',
  addStorage: () => ({ spellCheck: true, smartTypography: true, capture: false, fontFace: '', fontSize: DEFAULT_SIZE }),
  addInputRules() {
    return smartTypographyRules(this.editor)
  },
  addProseMirrorPlugins() {
    const storage = this.storage
    return [new Plugin({
      key: new PluginKey('quilloryTypingPreferences'),
      props: {
        attributes: () => ({ spellcheck: storage.spellCheck ? 'true' : 'false' }),
      },
      appendTransaction(transactions, oldState, state) {
        if (!storage.capture) return null
        const style = defaultTextStyle(state.schema, storage)
        const wasEmpty = isEmptyDoc(oldState.doc)
        const nowEmpty = isEmptyDoc(state.doc)
        const docChanged = transactions.some((t) => t.docChanged)
        if (nowEmpty) {
          // Emptied: new text starts from the default face and size again.
          if (docChanged) {
            const stored = state.storedMarks ?? []
            const wanted = style ? [style] : []
            const same = stored.length === wanted.length && stored.every((m, i) => m.eq(wanted[i]))
            return same ? null : state.tr.setStoredMarks(wanted).setMeta('addToHistory', false)
          }
          // Still empty: what the user chose before typing (Bold, a colour, a
          // size) stays; only a selection change, which drops stored marks,
          // has them put back.
          const dropped = oldState.storedMarks && !state.storedMarks && transactions.some((t) => t.selectionSet)
          return dropped ? state.tr.setStoredMarks(oldState.storedMarks).setMeta('addToHistory', false) : null
        }
        if (!wasEmpty || !docChanged || !style) return null
        if (transactions.some((t) => t.getMeta(RESTORED_TEXT_META))) return null
        const tr = state.tr
        const type = state.schema.marks.textStyle
        state.doc.descendants((node, pos, parent) => {
          if (!node.isText) return true
          if (parent.type.spec.code || node.marks.some((m) => m.type.spec.code)) return false
          const own = node.marks.find((m) => m.type === type)?.attrs ?? {}
          tr.addMark(pos, pos + node.nodeSize, type.create({
            ...own,
            fontFamily: own.fontFamily ?? style.attrs.fontFamily,
            fontSize: own.fontSize ?? style.attrs.fontSize,
          }))
          return false
        })
        return tr.docChanged ? tr : null
      },
    })]
  },
})
