// The literal, case-blind query of find and replace, whose replacement keeps
// the matched text's marks.
//
// The search plug-in asks its query for one match at a time, from the
// document's start each time, after every edit and selection change. This
// query keeps each textblock's matches by the block node, so an edit rescans
// only the blocks it touched, and answers those asks from one sorted list
// per document: the work of a keystroke grows with the document, not with
// its square. Replace all rebuilds the document in one walk.
import { Fragment, Slice } from '@tiptap/pm/model'
import { SearchQuery } from 'prosemirror-search'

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

// The marks a replacement wears: those that every node of the matched range
// carries, so a match only partly bold gives plain text.
function marksCovering(nodes) {
  let marks = null
  for (const node of nodes) marks = marks === null ? node.marks : marks.filter((mark) => mark.isInSet(node.marks))
  return marks ?? []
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
    const nodes = []
    state.doc.nodesBetween(result.from, result.to, (node) => {
      if (node.isInline) nodes.push(node)
      return !node.isInline
    })
    const marks = marksCovering(nodes)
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
    // The children a match from `index` (at `start`) to `to` spans.
    const spanned = function* (index, start, to) {
      for (let i = index, p = start; i < block.childCount && p < to; p += block.child(i).nodeSize, i++) yield block.child(i)
    }
    let m = 0
    let pos = 0
    block.forEach((child, _offset, index) => {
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
        if (at === matchFrom && this.replacement !== '') put(schema.text(this.replacement, marksCovering(spanned(index, pos, matchTo))))
        at = Math.min(end, matchTo)
        if (at === matchTo) m += 2
      }
      pos = end
    })
    return block.copy(Fragment.fromArray(parts))
  }
}
