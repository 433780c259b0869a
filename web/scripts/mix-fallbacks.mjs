// Plain fall-backs for mixed colours in the page's built style sheets. A web
// view that cannot mix colours drops a declaration whose value holds
// color-mix(); the same declaration written just before it with each mix
// replaced by its unmixed token (the first colour the mix names) gives such a
// view a colour, and a view that mixes takes the mixed one after it. The
// sources stay as written, one declaration each, and so does the previews'
// style text, made from them: only the sheets the build writes get the
// fall-backs.
import { cssItems, holdsBlocks, splitTopLevel, stringEnd } from './preview-style.mjs'

const MIX = 'color-mix('
// A mix's percentage, as opposed to its colour.
const PERCENTAGE = /^[+-]?(?:\d+\.?\d*|\.\d+)%$/

// The index of the next "color-mix(" at or after `from`, outside strings, or -1.
function nextMix(text, from) {
  for (let i = from; i < text.length;) {
    if (text[i] === '"' || text[i] === "'") { i = stringEnd(text, i); continue }
    if (text.startsWith(MIX, i) && !/[\w-]/.test(text[i - 1] ?? '')) return i
    i++
  }
  return -1
}

// The index of the ")" that closes the bracket opened just before `from`.
function closingBracket(text, from) {
  let depth = 1
  for (let i = from; i < text.length;) {
    const c = text[i]
    if (c === '"' || c === "'") { i = stringEnd(text, i); continue }
    if (c === '(') depth++
    else if (c === ')' && --depth === 0) return i
    i++
  }
  return text.length
}

/** A value with each color-mix() replaced by the unmixed token it names first. */
export function unmixed(value) {
  let out = ''
  let i = 0
  for (let at = nextMix(value, 0); at >= 0; at = nextMix(value, i)) {
    const close = closingBracket(value, at + MIX.length)
    // "in <space>", then the first colour with its optional percentage.
    const [, first = ''] = splitTopLevel(value.slice(at + MIX.length, close), ',')
    const colour = splitTopLevel(first.trim(), ' ').map((p) => p.trim()).find((p) => p !== '' && !PERCENTAGE.test(p)) ?? ''
    out += value.slice(i, at) + unmixed(colour)
    i = close + 1
  }
  return out + value.slice(i)
}

// A block's declarations with a fall-back before each one that mixes colours.
function declarationsWithFallbacks(body) {
  return splitTopLevel(body, ';').flatMap((declaration) => {
    const colon = declaration.indexOf(':')
    if (colon < 0 || nextMix(declaration, colon) < 0) return [declaration]
    return [declaration.slice(0, colon + 1) + unmixed(declaration.slice(colon + 1)), declaration]
  }).join(';')
}

/** Style text (without comments, as the build writes it) with a plain fall-back before each mixed colour's declaration. */
export function withMixFallbacks(css) {
  return cssItems(css).map(({ prelude, body }) => {
    if (body === null) return `${prelude};`
    return `${prelude}{${holdsBlocks(body) ? withMixFallbacks(body) : declarationsWithFallbacks(body)}}`
  }).join('')
}

/** The build's plug-in that writes the fall-backs into every style sheet it emits. */
export function mixFallbacksPlugin() {
  return {
    name: 'quillory-mix-fallbacks',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'asset' && file.fileName.endsWith('.css')) file.source = withMixFallbacks(String(file.source))
      }
    },
  }
}
