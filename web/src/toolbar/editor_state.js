// What the toolbar shows of the current editor: which marks and blocks are
// on, the face, size, colours, block style, alignment and text case at the
// selection, and whether a table may be inserted there.
import { fontFaces, highlightColors, matchOption, parseFontSize, textColors, textCaseOf } from '../editor/text_style.js'

const TOGGLES = [
  'bold', 'italic', 'underline', 'strike', 'subscript', 'superscript', 'bulletList', 'orderedList', 'taskList',
  'code', 'codeBlock', 'blockquote',
]

export const idleToolbarState = Object.freeze({
  ...Object.fromEntries(TOGGLES.map((t) => [t, false])),
  face: '', size: 14, color: null, highlight: null, blockStyle: 'p', alignment: 'left', textCase: null,
  canInsertTable: false, bulletStyle: null, orderedStyle: null,
})

/** The block style ("p", "h1".."h3", "code", "mixed") and alignment (null when mixed) of the selection. */
export function blockStyleAndAlignment(state) {
  const styles = new Set()
  const aligns = new Set()
  const visit = (node) => {
    if (!node.isTextblock) return true
    const name = node.type.name
    if (name === 'heading' || name === 'paragraph') {
      styles.add(name === 'heading' ? `h${node.attrs.level}` : 'p')
      aligns.add(node.attrs.textAlign ?? 'left')
    } else styles.add('code')
    return false
  }
  for (const { $from, $to } of state.selection.ranges) {
    if ($from.pos === $to.pos) visit($from.parent)
    else state.doc.nodesBetween($from.pos, $to.pos, visit)
  }
  const blockStyle = styles.size > 1 ? 'mixed' : (styles.values().next().value ?? 'p')
  const alignment = aligns.size > 1 ? null : (aligns.values().next().value ?? 'left')
  return { blockStyle, alignment }
}

// The editor's own font size in whole pixels, read once per element: typing
// does not change it, and reading styles on every keystroke forces a recalc.
const computedSizes = new WeakMap()
function computedSize(editor) {
  const dom = editor.view.dom
  if (computedSizes.has(dom)) return computedSizes.get(dom)
  const n = Math.round(parseFloat(globalThis.getComputedStyle?.(dom)?.fontSize))
  const size = Number.isFinite(n) ? n : 14
  computedSizes.set(dom, size)
  return size
}

/** Forgets the measured sizes, after the preferences or the theme changed. */
export function forgetComputedSize(editor) {
  if (editor?.view?.dom) computedSizes.delete(editor.view.dom)
}

function listStyleAt(state, typeName) {
  const { $from } = state.selection
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d)
    if (node.type.name === typeName) return node.attrs.listStyle ?? null
  }
  return null
}

/** The toolbar's reading of an editor. */
export function readToolbarState(editor) {
  const { state } = editor
  const out = {}
  for (const t of TOGGLES) out[t] = editor.isActive(t)
  const style = editor.getAttributes('textStyle')
  const family = typeof style.fontFamily === 'string' ? style.fontFamily : ''
  out.face = family ? (matchOption(fontFaces, family) ?? family) : ''
  out.size = parseFontSize(style.fontSize == null ? '' : `${style.fontSize}px`) ?? computedSize(editor)
  out.color = matchOption(textColors, style.textColor)
  out.highlight = matchOption(highlightColors, style.highlight)
  out.textCase = textCaseOf(style.textCase)
  Object.assign(out, blockStyleAndAlignment(state))
  out.canInsertTable = editor.can().insertTable()
  out.bulletStyle = out.bulletList ? listStyleAt(state, 'bulletList') : null
  out.orderedStyle = out.orderedList ? listStyleAt(state, 'orderedList') : null
  return out
}

/** Whether two readings show the same. */
export function sameToolbarState(a, b) {
  for (const key of Object.keys(idleToolbarState)) if (a[key] !== b[key]) return false
  return true
}
