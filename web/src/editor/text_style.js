// Text colour, highlight, font face, size and case: one `textStyle` mark
// written as a span with theme classes and a short allow-listed style, so a
// stored body can never carry arbitrary CSS.
import { Mark } from '@tiptap/core'

export const textColors = Object.freeze([
  { name: 'Red', value: 'red' }, { name: 'Orange', value: 'orange' }, { name: 'Green', value: 'green' },
  { name: 'Teal', value: 'teal' }, { name: 'Blue', value: 'blue' }, { name: 'Purple', value: 'purple' },
])
export const highlightColors = Object.freeze([
  { name: 'Yellow', value: 'yellow' }, { name: 'Green', value: 'green' }, { name: 'Blue', value: 'blue' },
  { name: 'Pink', value: 'pink' }, { name: 'Orange', value: 'orange' }, { name: 'Purple', value: 'purple' },
])
export const fontFaces = Object.freeze([
  { name: 'Inter', value: 'Inter, sans-serif' },
  { name: 'Georgia', value: 'Georgia, serif' },
  { name: 'JetBrains Mono', value: '"JetBrains Mono", monospace' },
  { name: 'Segoe UI', value: '"Segoe UI", sans-serif' },
])

export const textColorClass = (value) => `tc-${value}`
export const highlightClass = (value) => `hl-${value}`
export const textColorVar = (value) => `var(--tc-${value})`
export const highlightVar = (value) => `var(--hl-${value})`

/** The value of the option equal to the trimmed value, else null. */
export function matchOption(options, value) {
  if (typeof value !== 'string') return null
  const wanted = value.trim()
  return options.find((o) => o.value === wanted)?.value ?? null
}

export const fontSizePx = (n) => `${n}px`

export function parseFontSize(text) {
  const m = /^(\d{1,2})px$/.exec(String(text ?? '').trim())
  if (!m) return null
  const n = Number(m[1])
  return n >= 6 && n <= 96 ? n : null
}

const CASES = ['upper', 'lower', 'smallCaps']
export const textCaseOf = (value) => (CASES.includes(value) ? value : null)

const CASE_DECLARATION = {
  upper: ['text-transform', 'uppercase'],
  lower: ['text-transform', 'lowercase'],
  smallCaps: ['font-variant', 'small-caps'],
}

/** One font family name: letters and numbers of any script, as the back end's body check takes them. */
export const FONT_FAMILY_NAME = /^[\p{Alphabetic}\p{N} _.-]{1,128}$/u

/** A font family list that passes the font check (offered faces kept exact), else null. */
export function checkFontFamily(value) {
  if (typeof value !== 'string' || value.length > 1024) return null
  const offered = matchOption(fontFaces, value)
  if (offered) return offered
  const families = value.split(',').map((f) => f.trim().replace(/^(["'])(.*)\1$/, '$2'))
  if (families.some((f) => !FONT_FAMILY_NAME.test(f))) return null
  return value.trim()
}

/** Declarations split at semicolons outside quotes and parentheses. */
export function splitDeclarations(style) {
  const out = []
  let depth = 0
  let quote = null
  let start = 0
  for (let i = 0; i < style.length; i++) {
    const c = style[i]
    if (quote) { if (c === quote) quote = null; continue }
    if (c === '"' || c === '\'') quote = c
    else if (c === '(') depth++
    else if (c === ')') depth = Math.max(0, depth - 1)
    else if (c === ';' && depth === 0) { out.push(style.slice(start, i)); start = i + 1 }
  }
  out.push(style.slice(start))
  return out.map((d) => d.trim()).filter((d) => d !== '')
}

/** The face, size and case a style attribute declares; all null when it holds anything else. */
export function parseTextStyleCss(style) {
  const none = { fontFamily: null, fontSize: null, textCase: null }
  if (!style) return none
  const found = { ...none }
  for (const declaration of splitDeclarations(style)) {
    const colon = declaration.indexOf(':')
    if (colon < 0) return none
    const property = declaration.slice(0, colon).trim().toLowerCase()
    const value = declaration.slice(colon + 1).trim()
    if (property === 'font-family') found.fontFamily = checkFontFamily(value)
    else if (property === 'font-size') found.fontSize = parseFontSize(value)
    else if (property === 'text-transform' || property === 'font-variant') {
      const which = Object.keys(CASE_DECLARATION)
        .find((k) => CASE_DECLARATION[k][0] === property && CASE_DECLARATION[k][1] === value.toLowerCase())
      if (!which) return none
      found.textCase = which
    } else return none
  }
  return found
}

function classValue(element, prefix, options) {
  for (const name of (element.getAttribute('class') ?? '').split(/\s+/)) {
    if (name.startsWith(prefix)) {
      const value = matchOption(options, name.slice(prefix.length))
      if (value) return value
    }
  }
  return null
}

function readSpan(element) {
  const css = parseTextStyleCss(element.getAttribute('style'))
  return {
    textColor: classValue(element, 'tc-', textColors),
    highlight: classValue(element, 'hl-', highlightColors),
    ...css,
  }
}

const FIELDS = ['textColor', 'highlight', 'fontFamily', 'fontSize', 'textCase']

/** A span's text style, each field from the nearest enclosing span that has it. */
export function textStyleOfSpan(element) {
  const found = readSpan(element)
  for (let outer = element.parentElement; outer && outer.tagName === 'SPAN'; outer = outer.parentElement) {
    if (FIELDS.every((f) => found[f] !== null)) break
    const more = readSpan(outer)
    for (const f of FIELDS) if (found[f] === null) found[f] = more[f]
  }
  return found
}

export function textStyleHtmlAttributes(attrs) {
  const classes = []
  if (attrs.textColor) classes.push(textColorClass(attrs.textColor))
  if (attrs.highlight) classes.push(highlightClass(attrs.highlight))
  const declarations = []
  if (attrs.fontFamily) declarations.push(`font-family: ${attrs.fontFamily}`)
  if (attrs.fontSize) declarations.push(`font-size: ${fontSizePx(attrs.fontSize)}`)
  if (attrs.textCase) declarations.push(CASE_DECLARATION[attrs.textCase].join(': '))
  const out = {}
  if (classes.length) out.class = classes.join(' ')
  if (declarations.length) out.style = declarations.join('; ')
  return out
}

const isEmptyStyle = (attrs) => FIELDS.every((f) => attrs[f] == null)

function setField(field, value) {
  return () => ({ state, tr, dispatch }) => {
    const type = state.schema.marks.textStyle
    const { empty, ranges } = tr.selection
    if (empty) {
      const current = (tr.storedMarks ?? tr.selection.$from.marks()).find((m) => m.type === type)
      const attrs = { ...(current?.attrs ?? {}), [field]: value }
      if (dispatch) {
        if (current) tr.removeStoredMark(type)
        if (!isEmptyStyle(attrs)) tr.addStoredMark(type.create(attrs))
      }
      return true
    }
    if (dispatch) {
      for (const { $from, $to } of ranges) {
        const pieces = []
        tr.doc.nodesBetween($from.pos, $to.pos, (node, pos) => {
          if (!node.isText) return
          const from = Math.max(pos, $from.pos)
          const to = Math.min(pos + node.nodeSize, $to.pos)
          const current = node.marks.find((m) => m.type === type)
          pieces.push({ from, to, attrs: { ...(current?.attrs ?? {}), [field]: value } })
        })
        for (const piece of pieces) {
          tr.removeMark(piece.from, piece.to, type)
          if (!isEmptyStyle(piece.attrs)) tr.addMark(piece.from, piece.to, type.create(piece.attrs))
        }
      }
    }
    return true
  }
}

function currentCase(state) {
  const type = state.schema.marks.textStyle
  const { $from, empty } = state.selection
  const marks = empty ? (state.storedMarks ?? $from.marks()) : ($from.nodeAfter?.marks ?? $from.marks())
  return marks.find((m) => m.type === type)?.attrs.textCase ?? null
}

export const TextStyle = Mark.create({
  name: 'textStyle',
  priority: 101,

  addAttributes() {
    const plain = (name) => ({ default: null, parseHTML: (el) => textStyleOfSpan(el)[name], renderHTML: () => ({}) })
    return Object.fromEntries(FIELDS.map((f) => [f, plain(f)]))
  },

  parseHTML() {
    return [{
      tag: 'span',
      getAttrs: (element) => (isEmptyStyle(textStyleOfSpan(element)) ? false : null),
    }]
  },

  renderHTML({ mark }) {
    const attrs = textStyleHtmlAttributes(mark.attrs)
    if (!attrs.class && !attrs.style) return ['span', 0]
    return ['span', attrs, 0]
  },

  addCommands() {
    return {
      setTextColor: (value) => setField('textColor', matchOption(textColors, value))(),
      setHighlightColor: (value) => setField('highlight', matchOption(highlightColors, value))(),
      setFontFace: (value) => setField('fontFamily', value == null ? null : checkFontFamily(value))(),
      setTextSize: (value) => setField('fontSize', value == null ? null : parseFontSize(value))(),
      toggleTextCase: (which) => (props) => {
        const wanted = textCaseOf(which)
        const next = currentCase(props.state) === wanted ? null : wanted
        return setField('textCase', next)()(props)
      },
    }
  },
})
