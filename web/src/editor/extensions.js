// The one set of editor extensions every note editor uses; it is also the
// page's schema of a note body (what it cannot hold is dropped on load).
import StarterKit from '@tiptap/starter-kit'
import { Subscript } from '@tiptap/extension-subscript'
import { Superscript } from '@tiptap/extension-superscript'
import {
  Blockquote, BulletList, CodeBlock, CodeNumbers, HardBreak, Heading, HorizontalRule, LineAfterLastBlock,
  OrderedList, Paragraph, RuleOnEnter, TextAlign,
} from './blocks.js'
import { TaskItem, TaskList } from './checklist.js'
import { Link, LinkShortcut } from './link_mark.js'
import { ListStyles } from './list_styles.js'
import { LongNotes } from './long_notes.js'
import { PastedRawText } from './pasted_raw_text.js'
import { CutPictures, PastedPictures, Picture } from './pictures.js'
import { SentenceCase } from './sentence_case.js'
import { SmartPaste } from './smart_paste.js'
import { TableEditing, tableNodes } from './tables.js'
import { TextStyle } from './text_style.js'
import { Bold, Italic, TypingPreferences } from './typing.js'

/** Stored HTML is parsed with its white space kept. */
export const editorParseOptions = Object.freeze({ preserveWhitespace: 'full' })

/**
 * The library's own extensions a note editor leaves out. Nothing here listens
 * for its "delete" events, yet it would replay every transaction's steps
 * after each keystroke to find what was deleted.
 */
export const editorCoreExtensions = Object.freeze({ delete: false })

const noReport = () => {}

export function sharedEditorExtensions({ report = noReport, away = new Set() } = {}) {
  return [
    Bold,
    Italic,
    StarterKit.configure({
      heading: false, horizontalRule: false, trailingNode: false, bold: false, italic: false, bulletList: false,
      blockquote: false, codeBlock: false, hardBreak: false, link: false, orderedList: false, paragraph: false,
      undoRedo: { depth: 100, newGroupDelay: 500 },
    }),
    BulletList,
    Blockquote,
    TypingPreferences,
    Paragraph,
    Heading,
    TextAlign,
    HorizontalRule,
    RuleOnEnter,
    LineAfterLastBlock,
    HardBreak,
    CodeBlock,
    OrderedList,
    ListStyles,
    CodeNumbers,
    ...tableNodes,
    TableEditing,
    SmartPaste,
    PastedRawText,
    Link,
    TaskList,
    TaskItem,
    Picture.configure({ away }),
    TextStyle,
    Subscript,
    Superscript,
    LinkShortcut,
    PastedPictures.configure({ report }),
    CutPictures.configure({ report }),
    SentenceCase,
    LongNotes,
  ]
}
