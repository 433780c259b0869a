// Claude's view of the user's selection: the selected part of one note,
// marked inside that note's whole HTML with U+FDD0 where it starts and
// U+FDD1 where it ends. From the editor of a card being edited it comes as
// document positions; from a card drawn read-only the page range is mapped
// to positions by walking the drawn text blocks, which stand one to one for
// the document's text blocks.
import { getHTMLFromFragment, getSchema } from '@tiptap/core'
import { Node as PmNode } from '@tiptap/pm/model'
import { Transform } from '@tiptap/pm/transform'
import { sharedEditorExtensions } from '../editor/extensions.js'

export const SELECTION_START = '\uFDD0'
export const SELECTION_END = '\uFDD1'
const BLOCKS = 'p, h1, h2, h3, pre'

let schema = null
const noteSchema = () => {
  if (schema === null) schema = getSchema(sharedEditorExtensions({ report: () => {} }))
  return schema
}

const holdsMarker = (text) => text.includes(SELECTION_START) || text.includes(SELECTION_END)

/** The start and size of every text block of a document node, in document order. */
export function textBlocks(doc) {
  const blocks = []
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true
    blocks.push({ start: pos + 1, size: node.content.size })
    return false
  })
  return blocks
}

// How many positions a drawn node takes: text by its length, a line break
// or a picture as one, whatever is hidden from assistive technology as none.
function isOpaque(node) {
  if (node.nodeType !== Node.ELEMENT_NODE) return false
  return node.getAttribute('aria-hidden') === 'true' || node.tagName === 'BR' || node.tagName === 'IMG'
    || node.classList.contains('pic-away')
}

function unitsOf(node) {
  if (node.nodeType === Node.TEXT_NODE) return node.length
  if (node.nodeType !== Node.ELEMENT_NODE) return 0
  if (node.getAttribute('aria-hidden') === 'true') return 0
  if (node.tagName === 'BR' || node.tagName === 'IMG' || node.classList.contains('pic-away')) return 1
  let n = 0
  for (const child of node.childNodes) n += unitsOf(child)
  return n
}

/** The positions of drawn content inside `element` before the point (container, offset). */
export function unitsBefore(element, container, offset) {
  // A point inside a hidden part or a picture stands before it.
  let opaque = null
  for (let n = container; n && n !== element; n = n.parentNode) if (isOpaque(n)) opaque = n
  if (opaque) {
    container = opaque.parentNode
    offset = Array.prototype.indexOf.call(container.childNodes, opaque)
  }
  let count = 0
  if (container.nodeType === Node.TEXT_NODE) count += Math.min(offset, container.length)
  else for (let i = 0; i < offset && i < container.childNodes.length; i++) count += unitsOf(container.childNodes[i])
  for (let n = container; n && n !== element; n = n.parentNode) {
    for (let s = n.previousSibling; s; s = s.previousSibling) count += unitsOf(s)
  }
  return count
}

// Where a boundary point sits among the drawn blocks: its document position,
// or null. `side` is 'start' (the first block at or after a point between
// blocks) or 'end' (the last block at or before it).
function positionOf(elements, blocks, container, offset, side) {
  const anchor = container.nodeType === Node.ELEMENT_NODE ? container : container.parentElement
  const inside = anchor?.closest(BLOCKS)
  const at = inside ? elements.indexOf(inside) : -1
  if (at >= 0) return blocks[at].start + Math.min(unitsBefore(inside, container, offset), blocks[at].size)
  const point = document.createRange()
  point.setStart(container, offset)
  if (side === 'start') {
    const i = elements.findIndex((el) => point.comparePoint(el, 0) >= 0)
    return i < 0 ? null : blocks[i].start
  }
  for (let i = elements.length - 1; i >= 0; i--) {
    const el = elements[i]
    if (point.comparePoint(el, el.childNodes.length) <= 0) return blocks[i].start + blocks[i].size
  }
  return null
}

/** A page range inside one drawn card body as document positions {from, to}, or null. */
export function mapPageRange(range, cardBody, doc) {
  const blocks = textBlocks(doc)
  const elements = [...cardBody.querySelectorAll(BLOCKS)]
  if (elements.length !== blocks.length) return null
  const from = positionOf(elements, blocks, range.startContainer, range.startOffset, 'start')
  const to = positionOf(elements, blocks, range.endContainer, range.endOffset, 'end')
  if (from == null || to == null) return null
  return { from, to }
}

/**
 * The document's HTML with the selection [from, to) marked, or null when no
 * text lies inside it. Each marker takes the marks of the text it touches.
 */
export function markSelection(doc, from, to) {
  const texts = []
  doc.descendants((node, pos) => {
    if (node.isText) texts.push({ from: pos, to: pos + node.nodeSize, node })
    return true
  })
  const first = texts.find((t) => t.to > from)
  const last = texts.findLast((t) => t.from < to)
  if (!first || !last) return null
  const start = Math.max(from, first.from)
  const end = Math.min(to, last.to)
  if (start >= end) return null
  const s = noteSchema()
  const tr = new Transform(doc)
  tr.insert(end, s.text(SELECTION_END, last.node.marks))
  tr.insert(start, s.text(SELECTION_START, first.node.marks))
  return getHTMLFromFragment(tr.doc.content, s)
}

/** The marked selection of a parsed note document (JSON), or null. */
export function markedSelection(noteId, documentJson, from, to) {
  const doc = PmNode.fromJSON(noteSchema(), documentJson)
  const html = markSelection(doc, from, to)
  if (html == null) return null
  // A note that already holds a marker could hand Claude text from the wrong place.
  if (html.indexOf(SELECTION_START) !== html.lastIndexOf(SELECTION_START)
    || html.indexOf(SELECTION_END) !== html.lastIndexOf(SELECTION_END)) return null
  return { noteId, html }
}

/**
 * The selection on the page when it lies in one read-only card of `list`:
 * `documentOf(noteId)` gives the card's parsed document (JSON), or null when
 * the note has no body; `editingId` is the card being edited, if any.
 */
export function pageSelection(selection, list, documentOf, editingId) {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed || !list) return null
  const range = selection.getRangeAt(0)
  const bodyOf = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)?.closest('.card-body') ?? null
  const body = bodyOf(range.startContainer)
  if (!body || body !== bodyOf(range.endContainer) || !list.contains(body)) return null
  const noteId = body.closest('article.card')?.dataset.id
  if (!noteId || noteId === editingId) return null
  const source = documentOf(noteId)
  if (!source || holdsMarker(source.html)) return null
  const doc = PmNode.fromJSON(noteSchema(), source.document)
  const mapped = mapPageRange(range, body, doc)
  if (!mapped) return null
  const html = markSelection(doc, mapped.from, mapped.to)
  return html == null ? null : { noteId, html }
}
