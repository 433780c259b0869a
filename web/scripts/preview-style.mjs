// The style text of theme previews, made when the page is built from the
// very files the page's own sheet is made of: the layout files that
// src/styles/index.css imports, in its order, and each built-in theme's
// sheet that src/styles/themes.css imports, in that order. A preview lives
// in a shadow root that the page's sheet does not reach, so it needs the
// rules again; taking them from the sources means a rule added to a layout
// file or to a theme's sheet reaches the previews with no copy to keep.
//
// The preview text leaves out what means nothing inside a preview or only
// serves the page itself: font faces (the document's faces already reach
// shadow roots), the single-purpose utility classes, the base rules of the
// rich-text editor, the rules that stretch the Pop window over its window,
// and the plain fall-back written before a mixed colour for web views that
// cannot mix colours. Comments go; the rules themselves stay as written.
//
// The page imports the result as the module "virtual:preview-style":
//   import { layoutText, statesText, themeTexts, themeStateTexts } from 'virtual:preview-style'
import { readFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { themeParts } from './theme-layers.mjs'

const WEB = join(dirname(fileURLToPath(import.meta.url)), '..')
export const SHEET = join(WEB, 'src/styles/index.css')
export const THEME_LIST = join(WEB, 'src/styles/themes.css')
// The layout's states, in a layer of their own above the themes' looks.
export const STATES = join(WEB, 'src/styles/states.css')
const MODULE_ID = 'virtual:preview-style'
const RESOLVED_ID = '\0' + MODULE_ID

// ---- reading CSS text ------------------------------------------------------

// The text rewritten outside its strings: `step` (text, index) answers what
// to put for the text at that index and where to go on; strings stay whole.
function outsideStrings(text, step) {
  let out = ''
  for (let i = 0; i < text.length;) {
    if (text[i] === '"' || text[i] === "'") {
      const end = stringEnd(text, i)
      out += text.slice(i, end)
      i = end
    } else {
      const [put, next] = step(text, i)
      out += put
      i = next
    }
  }
  return out
}

/** The text with every comment taken out (strings are left alone). */
export const withoutComments = (text) => outsideStrings(text, (t, i) => {
  if (!t.startsWith('/*', i)) return [t[i], i + 1]
  const close = t.indexOf('*/', i + 2)
  return ['', close < 0 ? t.length : close + 2]
})

/** The index just past the string that opens at `at`. */
export function stringEnd(text, at) {
  const quote = text[at]
  let i = at + 1
  while (i < text.length && text[i] !== quote) i += text[i] === '\\' ? 2 : 1
  return Math.min(i + 1, text.length)
}

/**
 * Cuts `text` at every `separator` that stands outside strings, brackets and
 * blocks. Used for selector lists (",") and declaration lists (";").
 */
export function splitTopLevel(text, separator) {
  const parts = []
  let depth = 0
  let start = 0
  for (let i = 0; i < text.length;) {
    const c = text[i]
    if (c === '"' || c === "'") { i = stringEnd(text, i); continue }
    if (c === '(' || c === '[' || c === '{') depth++
    else if (c === ')' || c === ']' || c === '}') depth--
    else if (c === separator && depth === 0) { parts.push(text.slice(start, i)); start = i + 1 }
    i++
  }
  parts.push(text.slice(start))
  return parts
}

/** Whether a block's body holds blocks of its own (rules inside an at-rule), not declarations. */
export function holdsBlocks(body) {
  for (let i = 0; i < body.length;) {
    if (body[i] === '"' || body[i] === "'") { i = stringEnd(body, i); continue }
    if (body[i] === '{') return true
    i++
  }
  return false
}

/**
 * The items of a comment-free style text: rules {prelude, body} and at-rules
 * {prelude, body} (body null for a statement such as @import).
 */
export function cssItems(text) {
  const items = []
  let i = 0
  while (i < text.length) {
    while (i < text.length && /\s/.test(text[i])) i++
    if (i >= text.length) break
    const start = i
    let depth = 0
    let open = -1
    for (; i < text.length; i++) {
      const c = text[i]
      if (c === '"' || c === "'") { i = stringEnd(text, i) - 1; continue }
      if (c === '(' || c === '[') depth++
      else if (c === ')' || c === ']') depth--
      else if (depth === 0 && (c === ';' || c === '{')) { open = c === '{' ? i : -1; break }
    }
    const prelude = text.slice(start, i).trim()
    if (open < 0) {
      if (prelude !== '') items.push({ prelude, body: null })
      i++
      continue
    }
    let level = 1
    let j = open + 1
    for (; j < text.length && level > 0; j++) {
      const c = text[j]
      if (c === '"' || c === "'") { j = stringEnd(text, j) - 1; continue }
      if (c === '{') level++
      else if (c === '}') level--
    }
    items.push({ prelude, body: text.slice(open + 1, j - 1) })
    i = j
  }
  return items
}

// Runs of white space become one space, outside strings.
const squeezed = (text) => outsideStrings(text, (t, i) => {
  if (!/\s/.test(t[i])) return [t[i], i + 1]
  let j = i
  while (j < t.length && /\s/.test(t[j])) j++
  return [' ', j]
}).trim()

// ---- what a preview leaves out ----------------------------------------------

// The single-purpose utility classes of the page.
const UTILITIES = new Set([
  'm-0', 'mt-1', 'mt-2', 'mb-0', 'mb-1', 'mb-2', 'block', 'flex', 'grid', 'flex-col', 'flex-wrap', 'items-center',
  'justify-end', 'gap-2', 'gap-3', 'gap-px', 'min-w-0', 'grow', 'opacity-55', 'wrap-anywhere', 'select-text',
  'cursor-grab', 'touch-none',
])
const UTILITY = /^\.([a-z0-9-]+)$/
// The editor's own base: its content element, the gap cursor, a selected
// node's outline and hidden selections. Note text (lists, tables, code) stays.
const EDITOR_BASE = /^\.ProseMirror$|ProseMirror-(?:gapcursor|selectednode|hideselection)|^\.ProseMirror\s+\[contenteditable/
const EDITOR_BASE_KEYFRAMES = /^@keyframes\s+editor-gapcursor-blink$/
// The Pop window's root and the column from its capture box down to the
// field, which stretch it over the whole of its window.
const POP_FILL = /^\.popwin(?:\s+(?:\.capture|\.capture-inner|\.capture-inner\s*>\s*div:first-child|#captureField))?$/

/** Whether one selector of a list is left out of previews. */
export function pageOnlySelector(selector) {
  const s = squeezed(selector)
  const utility = UTILITY.exec(s)
  return (utility !== null && UTILITIES.has(utility[1])) || EDITOR_BASE.test(s) || POP_FILL.test(s)
}

const MIXED = /color-mix\(/i
const propertyOf = (declaration) => declaration.slice(0, declaration.indexOf(':')).trim().toLowerCase()

/** A rule's declarations, without a plain value given just before the same property's mixed colour. */
function declarationsText(body) {
  const list = splitTopLevel(body, ';').map(squeezed).filter((d) => d !== '')
  const kept = list.filter((d, i) => {
    const next = list[i + 1]
    return !(next && d.includes(':') && next.includes(':') && propertyOf(d) === propertyOf(next) &&
      MIXED.test(next) && !MIXED.test(d))
  })
  return kept.join(';')
}

/** The preview form of a comment-free style text: one rule or at-rule a line. */
export function previewRules(text) {
  const out = []
  for (const { prelude, body } of cssItems(text)) {
    const head = squeezed(prelude)
    if (body === null) {
      if (!/^@import\b/i.test(head)) out.push(`${head};`)
      continue
    }
    if (head.startsWith('@')) {
      if (/^@font-face$/i.test(head) || EDITOR_BASE_KEYFRAMES.test(head)) continue
      const nested = holdsBlocks(body)
      const inner = nested ? previewRules(body).replaceAll('\n', '') : declarationsText(body)
      if (inner !== '' || !nested) out.push(`${head}{${inner}}`)
      continue
    }
    const selectors = splitTopLevel(prelude, ',').map(squeezed).filter((s) => !pageOnlySelector(s))
    if (selectors.length === 0) continue
    out.push(`${selectors.join(',')}{${declarationsText(body)}}`)
  }
  return out.join('\n')
}

/** The preview form of a style text as written, comments and all. */
export const previewText = (css) => previewRules(withoutComments(css))

// ---- the page's sources ---------------------------------------------------

const IMPORT = /^@import\s+(?:url\()?\s*["']([^"']+)["']/i

// The files a sheet imports, in order, each with its path.
function importsOf(path) {
  return cssItems(withoutComments(readFileSync(path, 'utf8')))
    .filter((item) => item.body === null && IMPORT.test(item.prelude))
    .map((item) => resolve(dirname(path), IMPORT.exec(item.prelude)[1]))
}

// A layout file's text with what it imports put in place, in order.
function layoutSource(path, seen) {
  if (seen.has(path)) return ''
  seen.add(path)
  const text = withoutComments(readFileSync(path, 'utf8'))
  const parts = []
  for (const item of cssItems(text)) {
    const target = item.body === null ? IMPORT.exec(item.prelude) : null
    if (target) {
      const imported = resolve(dirname(path), target[1])
      if (imported !== THEME_LIST && imported !== STATES) parts.push(layoutSource(imported, seen))
    } else {
      parts.push(item.body === null ? `${item.prelude};` : `${item.prelude}{${item.body}}`)
    }
  }
  return parts.join('\n')
}

/**
 * {layoutText, statesText, themes: [{id, text, states}], files}: the preview
 * text from the page's sources, cut as the page's layers cut it: the
 * layout, the layout's states, and each theme's looks and its own state rules.
 */
export function previewStyle() {
  const files = new Set([STATES])
  const layoutText = previewRules(layoutSource(SHEET, files))
  const statesText = previewText(readFileSync(STATES, 'utf8'))
  files.add(THEME_LIST)
  const themes = importsOf(THEME_LIST).map((path) => {
    files.add(path)
    const id = path.slice(path.lastIndexOf('/') + 1).replace(/\.css$/, '')
    const { base, states } = themeParts(readFileSync(path, 'utf8'))
    return { id, text: previewText(base), states: previewText(states) }
  })
  return { layoutText, statesText, themes, files: [...files] }
}

/** The build's plug-in that serves "virtual:preview-style". */
export function previewStylePlugin() {
  return {
    name: 'quillory-preview-style',
    resolveId(id) {
      return id === MODULE_ID ? RESOLVED_ID : null
    },
    load(id) {
      if (id !== RESOLVED_ID) return null
      const { layoutText, statesText, themes, files } = previewStyle()
      for (const file of files) this.addWatchFile(file)
      return [
        '// Made when the page is built, from the page\'s own style sources.',
        `export const layoutText = ${JSON.stringify(layoutText)}`,
        `export const statesText = ${JSON.stringify(statesText)}`,
        `export const themeIds = Object.freeze(${JSON.stringify(themes.map((t) => t.id))})`,
        `export const themeTexts = Object.freeze(${JSON.stringify(themes.map((t) => t.text))})`,
        `export const themeStateTexts = Object.freeze(${JSON.stringify(themes.map((t) => t.states))})`,
      ].join('\n')
    },
  }
}
