// Claude's view of the user's selection: the selected part of one note,
// marked inside that note's whole HTML with U+FDD0 where it starts and
// U+FDD1 where it ends. From the editor of a card being edited it comes as
// document positions; from a card drawn read-only the page range is mapped
// to positions by walking the drawn text blocks, which stand one to one for
// the document's text blocks.
import { getHTMLFromFragment, getSchema } from '@tiptap/core'
import { DOMSerializer, Node as PmNode } from '@tiptap/pm/model'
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

/** A parsed note document (JSON) as a document node of the note schema. */
export const noteDocument = (json) => PmNode.fromJSON(noteSchema(), json)

const holdsMarker = (text) => text.includes(SELECTION_START) || text.includes(SELECTION_END)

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

/**
 * A page range inside one drawn card body as document positions {from, to},
 * or null; `blocks` are the document's text blocks ({start, size}, in order).
 */
export function mapPageRange(range, cardBody, blocks) {
  const elements = [...cardBody.querySelectorAll(BLOCKS)]
  if (elements.length !== blocks.length) return null
  const from = positionOf(elements, blocks, range.startContainer, range.startOffset, 'start')
  const to = positionOf(elements, blocks, range.endContainer, range.endOffset, 'end')
  if (from == null || to == null) return null
  return { from, to }
}

// The text blocks and text runs of a parsed document (JSON) with their
// document positions, and where each top-level node starts, read from the
// JSON alone: a long note is not built into a document to find them.
function jsonLayout(documentJson) {
  const types = noteSchema().nodes
  const blocks = []
  const runs = []
  const tops = []
  const walk = (node, pos) => {
    if (node.type === 'text') {
      const size = node.text?.length ?? 0
      runs.push({ from: pos, to: pos + size })
      return size
    }
    const type = types[node.type]
    if (!type) return null
    if (type.isLeaf) return 1
    let size = 0
    for (const child of node.content ?? []) {
      const n = walk(child, pos + 1 + size)
      if (n == null) return null
      size += n
    }
    if (type.isTextblock) blocks.push({ start: pos + 1, size })
    return size + 2
  }
  let pos = 0
  for (const node of documentJson.content ?? []) {
    tops.push(pos)
    const n = walk(node, pos)
    if (n == null) return null
    pos += n
  }
  tops.push(pos)
  return { blocks, runs, tops }
}

// The positions of the selection moved onto text, or null.
function ontoText(runs, from, to) {
  const first = runs.find((t) => t.to > from)
  const last = runs.findLast((t) => t.from < to)
  if (!first || !last) return null
  const start = Math.max(from, first.from)
  const end = Math.min(to, last.to)
  return start < end ? { start, end } : null
}

// The tag each top-level node (JSON) is drawn as in the note's HTML.
function topTag(node) {
  switch (node.type) {
    case 'paragraph': return 'P'
    case 'heading': return `H${node.attrs?.level ?? 1}`
    case 'codeBlock': return 'PRE'
    case 'bulletList': case 'taskList': return 'UL'
    case 'orderedList': return 'OL'
    case 'blockquote': return 'BLOCKQUOTE'
    case 'table': return 'TABLE'
    case 'horizontalRule': return 'HR'
    default: return null
  }
}

const VOID_TAGS = new Set(['AREA', 'BASE', 'BR', 'COL', 'EMBED', 'HR', 'IMG', 'INPUT', 'LINK', 'META', 'SOURCE', 'TRACK', 'WBR'])
const TAG_NAME = /^\/?([a-zA-Z][a-zA-Z0-9]*)/

/**
 * Where each top-level element of stored (sanitised) HTML starts and ends:
 * [{tag, start, end}], or null when the HTML has text or anything else it
 * cannot place at the top level.
 */
export function topLevelSpans(html) {
  const spans = []
  let depth = 0
  let open = null
  let i = 0
  while (i < html.length) {
    const lt = html.indexOf('<', i)
    const text = html.slice(i, lt < 0 ? html.length : lt)
    if (depth === 0 && text.trim() !== '') return null
    if (lt < 0) break
    if (html.startsWith('<!--', lt)) {
      const close = html.indexOf('-->', lt + 4)
      if (close < 0) return null
      i = close + 3
      continue
    }
    let j = lt + 1
    let quote = null
    for (; j < html.length; j++) {
      const c = html[j]
      if (quote) { if (c === quote) quote = null } else if (c === '"' || c === "'") quote = c
      else if (c === '>') break
    }
    if (j >= html.length) return null
    const name = TAG_NAME.exec(html.slice(lt + 1, j))?.[1]?.toUpperCase()
    if (!name) return null
    if (html[lt + 1] === '/') {
      if (--depth < 0) return null
      if (depth === 0) spans.push({ ...open, end: j + 1 })
    } else if (VOID_TAGS.has(name) || html[j - 1] === '/') {
      if (depth === 0) spans.push({ tag: name, start: lt, end: j + 1 })
    } else {
      if (depth === 0) open = { tag: name, start: lt }
      depth++
    }
    i = j + 1
  }
  return depth === 0 ? spans : null
}

// The note's HTML with the markers put into only the top-level blocks they
// fall in, built from those blocks alone; the other blocks keep the stored
// markup, cut from it as it stands. Null when the stored HTML's top-level
// elements do not stand one to one for the document's top-level nodes.
function markBlocks(documentJson, layout, start, end, sourceHtml) {
  const tops = documentJson.content ?? []
  const spans = topLevelSpans(sourceHtml)
  if (!spans || spans.length !== tops.length || spans.some((span, i) => span.tag !== topTag(tops[i]))) return null
  const topAt = (pos) => {
    let i = 0
    while (i + 1 < tops.length && layout.tops[i + 1] <= pos) i++
    return i
  }
  const s = noteSchema()
  const marked = new Map()
  const mark = (pos, text, edge) => {
    const i = topAt(pos)
    const doc = marked.get(i) ?? noteDocument({ type: 'doc', content: [tops[i]] })
    const local = pos - layout.tops[i]
    const $pos = doc.resolve(local)
    const near = edge === 'end' ? $pos.nodeBefore : $pos.nodeAfter
    marked.set(i, new Transform(doc).insert(local, s.text(text, near?.marks ?? [])).doc)
  }
  mark(end, SELECTION_END, 'end')
  mark(start, SELECTION_START, 'start')
  const serializer = DOMSerializer.fromSchema(s)
  let html = ''
  let at = 0
  for (const i of [...marked.keys()].sort((a, b) => a - b)) {
    html += sourceHtml.slice(at, spans[i].start) + serializer.serializeNode(marked.get(i).firstChild).outerHTML
    at = spans[i].end
  }
  return html + sourceHtml.slice(at)
}

/**
 * The document's HTML with the selection [from, to) marked, or null when no
 * text lies inside it. Each marker takes the marks of the text it touches.
 */
export function markSelection(doc, from, to) {
  const runs = []
  doc.descendants((node, pos) => {
    if (node.isText) runs.push({ from: pos, to: pos + node.nodeSize })
    return true
  })
  const onText = ontoText(runs, from, to)
  if (!onText) return null
  const s = noteSchema()
  const tr = new Transform(doc)
  tr.insert(onText.end, s.text(SELECTION_END, doc.resolve(onText.end).nodeBefore.marks))
  tr.insert(onText.start, s.text(SELECTION_START, doc.resolve(onText.start).nodeAfter.marks))
  return getHTMLFromFragment(tr.doc.content, s)
}

/** The marked selection of a parsed note document (JSON), or null. */
export function markedSelection(noteId, documentJson, from, to) {
  const doc = noteDocument(documentJson)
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
  const layout = jsonLayout(source.document)
  const mapped = layout && mapPageRange(range, body, layout.blocks)
  if (!mapped) return null
  const onText = ontoText(layout.runs, mapped.from, mapped.to)
  if (!onText) return null
  const html = markBlocks(source.document, layout, onText.start, onText.end, source.html)
    ?? markSelection(noteDocument(source.document), onText.start, onText.end)
  return html == null ? null : { noteId, html }
}
