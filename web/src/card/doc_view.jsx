// A note body drawn read-only as ordinary page elements: the stored HTML is
// parsed once with the shared editor's schema into its JSON document (kept
// in a small cache), and each node is drawn from an allow list, so a stream
// of cards needs no editor instances and a body can carry nothing else.
import { getSchema } from '@tiptap/core'
import { DOMParser as PmDOMParser } from '@tiptap/pm/model'
import { Image as ImageIcon } from 'lucide-react'
import { createElement, Fragment, memo } from 'react'
import { editorParseOptions, sharedEditorExtensions } from '../editor/extensions.js'
import { EMPTY_ITEM_NAME } from '../editor/checklist.js'
import { safeLinkHref } from '../editor/links.js'
import { listStyleOf } from '../editor/list_styles.js'
import { attachmentHashOf, PICTURE_AWAY } from '../editor/pictures.js'
import { MAX_SPAN, withoutCelllessTables } from '../editor/tables.js'
import {
  fontFaces, highlightClass, highlightColors, parseFontSize, textColorClass, textColors,
} from '../editor/text_style.js'
import { attachmentUrl } from '../shell/bridge.js'

const CACHE_LIMIT = 300

let parser = null
function htmlParser() {
  if (parser === null) parser = PmDOMParser.fromSchema(getSchema(sharedEditorExtensions({ report: () => {} })))
  return parser
}

/** The JSON document of a note's HTML, parsed with the shared editor's schema. */
export function parseNoteHtml(html) {
  const dom = new globalThis.DOMParser().parseFromString(`<!doctype html><body>${withoutCelllessTables(html)}`, 'text/html')
  return htmlParser().parse(dom.body, editorParseOptions).toJSON()
}

const entries = new Map()

/** Parsed documents of the shown notes, the 300 most recently used kept. */
export const cardDocCache = Object.freeze({
  document(id, html) {
    const entry = entries.get(id)
    let document
    if (entry && entry.html === html) document = entry.document
    else document = parseNoteHtml(html)
    entries.delete(id)
    entries.set(id, { html, document })
    while (entries.size > CACHE_LIMIT) entries.delete(entries.keys().next().value)
    return document
  },
  drop(id) { entries.delete(id) },
  clear() { entries.clear() },
  size() { return entries.size },
})

const SIMPLE_MARKS = { bold: 'strong', italic: 'em', underline: 'u', strike: 's', code: 'code', subscript: 'sub', superscript: 'sup' }
const FACES = new Set(fontFaces.map((f) => f.value))
const COLORS = new Set(textColors.map((c) => c.value))
const HIGHLIGHTS = new Set(highlightColors.map((c) => c.value))
const CASE_STYLE = { upper: { textTransform: 'uppercase' }, lower: { textTransform: 'lowercase' }, smallCaps: { fontVariant: 'small-caps' } }

function textStyleProps(attrs) {
  const classes = []
  if (COLORS.has(attrs.textColor)) classes.push(textColorClass(attrs.textColor))
  if (HIGHLIGHTS.has(attrs.highlight)) classes.push(highlightClass(attrs.highlight))
  const style = {}
  if (FACES.has(attrs.fontFamily)) style.fontFamily = attrs.fontFamily
  const size = attrs.fontSize == null ? null : parseFontSize(`${attrs.fontSize}px`)
  if (size != null) style.fontSize = `${size}px`
  Object.assign(style, CASE_STYLE[attrs.textCase] ?? {})
  if (classes.length === 0 && Object.keys(style).length === 0) return null
  return { className: classes.length ? classes.join(' ') : undefined, style: Object.keys(style).length ? style : undefined }
}

function wrapMark(mark, child, key) {
  const simple = SIMPLE_MARKS[mark.type]
  if (simple) return createElement(simple, { key }, child)
  if (mark.type === 'link') {
    const href = safeLinkHref(mark.attrs?.href)
    return href ? createElement('a', { key, href }, child) : child
  }
  if (mark.type === 'textStyle') {
    const props = textStyleProps(mark.attrs ?? {})
    return props ? createElement('span', { key, ...props }, child) : child
  }
  return child
}

function drawText(node, key) {
  let out = node.text
  const marks = node.marks ?? []
  for (let i = marks.length - 1; i >= 0; i--) out = wrapMark(marks[i], out, undefined)
  return createElement(Fragment, { key }, out)
}

const kids = (node, away) => (node.content ?? []).map((child, i) => drawNode(child, i, away))

const alignStyle = (node) => (node.attrs?.textAlign === 'center' || node.attrs?.textAlign === 'right'
  ? { textAlign: node.attrs.textAlign } : undefined)

// An empty text block, or one ending in a hard break, needs a trailing break to keep its line.
function trailingBreak(node) {
  const content = node.content ?? []
  return content.length === 0 || content[content.length - 1].type === 'hardBreak'
}

function textBlock(tag, node, key, away) {
  return createElement(tag, { key, style: alignStyle(node) }, ...kids(node, away), trailingBreak(node) ? createElement('br', { key: 'trail' }) : null)
}

const spanAttr = (n) => (Number.isInteger(n) && n >= 2 && n <= MAX_SPAN ? n : undefined)

const plainTextOf = (node) => (node.type === 'text' ? node.text : (node.content ?? []).map(plainTextOf).join(''))

function codeBlock(node, key) {
  const text = (node.content ?? []).map(plainTextOf).join('')
  const numbered = !!node.attrs?.lineNumbers
  const hiddenBreak = text === '' || text.endsWith('\n')
  let body = text
  if (numbered) {
    const lines = text.split('\n')
    body = lines.flatMap((line, i) => [
      createElement('span', { key: `l${i}` }, createElement('span', { className: 'code-line-number', 'aria-hidden': 'true' }, String(i + 1)), line),
      i < lines.length - 1 ? '\n' : null,
    ])
  }
  return createElement('pre', { key, className: numbered ? 'code-numbered' : undefined },
    createElement('code', null, body),
    hiddenBreak ? createElement('br', { key: 'trail', 'aria-hidden': 'true' }) : null)
}

function picture(node, key, away) {
  const hash = attachmentHashOf(node.attrs?.src)
  if (!hash) return null
  if (away.has(hash)) {
    return createElement('span', { key, className: 'pic-away', role: 'img', 'aria-label': PICTURE_AWAY },
      createElement(ImageIcon, { className: 'icon icon-sm', 'aria-hidden': 'true' }), PICTURE_AWAY)
  }
  return createElement('img', { key, src: attachmentUrl(hash), alt: 'Picture' })
}

function taskItem(node, key, away) {
  const first = node.content?.[0]
  const name = (first ? plainTextOf(first) : '').trim() || EMPTY_ITEM_NAME
  const checked = !!node.attrs?.checked
  return createElement('li', { key, 'data-checked': String(checked) },
    createElement('label', null, createElement('input', {
      type: 'checkbox', checked, disabled: true, readOnly: true, 'aria-label': name,
    })),
    createElement('div', null, ...kids(node, away)))
}

function drawNode(node, key, away) {
  switch (node.type) {
    case 'text': return drawText(node, key)
    case 'paragraph': return textBlock('p', node, key, away)
    case 'heading': return textBlock(node.attrs?.level === 2 ? 'h2' : node.attrs?.level === 3 ? 'h3' : 'h1', node, key, away)
    case 'hardBreak': return createElement('br', { key })
    case 'horizontalRule': return createElement('hr', { key })
    case 'blockquote': return createElement('blockquote', { key }, ...kids(node, away))
    case 'table': return createElement('table', { key }, createElement('tbody', null, ...kids(node, away)))
    case 'tableRow': return createElement('tr', { key }, ...kids(node, away))
    case 'tableCell':
    case 'tableHeader':
      return createElement(node.type === 'tableCell' ? 'td' : 'th',
        { key, colSpan: spanAttr(node.attrs?.colspan), rowSpan: spanAttr(node.attrs?.rowspan) }, ...kids(node, away))
    case 'bulletList':
    case 'orderedList': {
      const numbered = node.type === 'orderedList'
      const style = listStyleOf(node.attrs?.listStyle, numbered)
      return createElement(numbered ? 'ol' : 'ul', { key, className: style ?? undefined }, ...kids(node, away))
    }
    case 'taskList': return createElement('ul', { key }, ...kids(node, away))
    case 'listItem': return createElement('li', { key }, ...kids(node, away))
    case 'taskItem': return taskItem(node, key, away)
    case 'codeBlock': return codeBlock(node, key)
    case 'image': return picture(node, key, away)
    default: return null
  }
}

const NO_AWAY = new Set()

/** Draws a parsed document; `away` holds the picture hashes whose files are not on this PC. */
export const NoteDocView = memo(function NoteDocView({ document, away = NO_AWAY }) {
  return createElement(Fragment, null, ...kids(document, away))
})

/** Whether the document holds a task list at its top level. */
export const hasTopLevelTaskList = (document) => (document.content ?? []).some((n) => n.type === 'taskList')
