// The back end's contrast check of a theme sheet (every text-on-ground pair
// the page draws, in light and in dark mode, measured with the WCAG 2 ratio),
// written again here so that make-theme-tokens.mjs can bring the built-in
// themes' colours up to it. Each colour remembers the declaration it was read
// from, so a failing text colour can be mended where it is written.
// `nudgeSheet` moves the failing text colours' OKLCH lightness, hue and
// chroma kept, in small steps until every pair passes.

// ---- reading the sheet ----------------------------------------------------

/** `text` split at `sep` outside quotes and brackets, pieces trimmed. */
export function splitTop(text, sep) {
  const pieces = []
  let depth = 0, quote = '', escape = false, start = 0
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (escape) { escape = false; continue }
    if (c === '\\') { escape = true; continue }
    if (quote) { if (c === quote) quote = ''; continue }
    if (c === '"' || c === "'") quote = c
    else if ('([{'.includes(c)) depth++
    else if (')]}'.includes(c)) depth--
    else if (c === sep && depth === 0) { pieces.push(text.slice(start, i)); start = i + 1 }
  }
  pieces.push(text.slice(start))
  return pieces.map((p) => p.trim())
}

const blank = (text) => text.replace(/\/\*[\s\S]*?\*\//g, (m) => ' '.repeat(m.length))

/** Index of the bracket closing the one at `open`, quotes skipped. */
function closing(text, open) {
  let depth = 0, quote = ''
  for (let i = open; i < text.length; i++) {
    const c = text[i]
    if (c === '\\') { i++; continue }
    if (quote) { if (c === quote) quote = ''; continue }
    if (c === '"' || c === "'") quote = c
    else if (c === '{') depth++
    else if (c === '}' && --depth === 0) return i
  }
  return text.length
}

const normalise = (selector) => selector.replace(/'/g, '"').replace(/\s+/g, ' ').trim()

/** Style rules (nested ones in place of their at-rule): selectors and
 *  declarations with the offsets of their values in `text`. */
export function readRules(text, from = 0, to = text.length, rules = []) {
  const src = blank(text)
  let i = from
  while (i < to) {
    const open = src.indexOf('{', i)
    if (open < 0 || open >= to) break
    const prelude = src.slice(i, open).trim()
    const end = closing(src, open)
    if (prelude.startsWith('@')) {
      if (src.slice(open + 1, end).includes('{')) readRules(text, open + 1, end, rules)
    } else {
      const declarations = []
      let at = open + 1
      for (const piece of splitTop(src.slice(open + 1, end), ';')) {
        const startAt = src.indexOf(piece, at)
        at = startAt + piece.length
        const colon = piece.indexOf(':')
        if (!piece || colon < 0) continue
        const name = piece.slice(0, colon).trim()
        const raw = piece.slice(colon + 1)
        const value = raw.trim()
        const valueAt = startAt + colon + 1 + raw.indexOf(value)
        declarations.push({ name, value, at: valueAt, end: valueAt + value.length })
      }
      rules.push({ selectors: splitTop(prelude, ',').map(normalise), declarations })
    }
    i = end + 1
  }
  return rules
}

// ---- the colour language --------------------------------------------------

// A colour is { rgb: [r, g, b] (0..255), a, from }, `from` being the
// declaration its value was read from (absent for literals of the check).
const fail = (reason) => ({ reason })

function evaluate(expr, tokens, depth = 0, from) {
  if (depth >= 17) return fail('color variable cycle')
  const e = expr.trim()
  if (e === 'white') return { rgb: [255, 255, 255], a: 1, from }
  if (e === 'black') return { rgb: [0, 0, 0], a: 1, from }
  if (e === 'transparent') return { rgb: [0, 0, 0], a: 0, from }
  if (e.length >= 5 && e.startsWith('var(') && e.endsWith(')')) {
    const [name, fallback] = splitTop(e.slice(4, -1), ',')
    const token = tokens.get(name)
    if (token) return evaluate(token.value, tokens, depth + 1, token)
    if (fallback !== undefined) return evaluate(fallback, tokens, depth + 1, from)
    return fail('missing color token')
  }
  const hex = /^#([0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.exec(e)
  if (hex) {
    let h = hex[1]
    if (h.length <= 4) h = [...h].map((c) => c + c).join('')
    const n = [0, 2, 4, 6].map((i) => parseInt(h.slice(i, i + 2), 16))
    return { rgb: n.slice(0, 3), a: h.length === 8 ? n[3] / 255 : 1, from }
  }
  const rgb = /^rgba?\((.*)\)$/.exec(e)
  if (rgb) {
    const n = rgb[1].split(/[\s,/]+/).filter(Boolean).map(Number)
    if ((n.length === 3 || n.length === 4) && n.every(Number.isFinite)) {
      return { rgb: n.slice(0, 3), a: n[3] ?? 1, from }
    }
    return fail('unsupported color expression')
  }
  if (e.length > 10 && e.startsWith('color-mix(') && e.endsWith(')')) {
    const parts = splitTop(e.slice(10, -1), ',')
    if (parts.length !== 3 || parts[0] !== 'in srgb') return fail('unsupported color expression')
    const [x, y] = [operand(parts[1], tokens, depth), operand(parts[2], tokens, depth)]
    if (x.reason) return x
    if (y.reason) return y
    let [p1, p2] = [x.p, y.p]
    if (p1 === undefined && p2 === undefined) [p1, p2] = [50, 50]
    else if (p2 === undefined) p2 = 100 - p1
    else if (p1 === undefined) p1 = 100 - p2
    const s = p1 + p2
    if (s === 0) return fail('zero color-mix weights')
    const [w1, w2] = [(p1 * x.a) / s, (p2 * y.a) / s]
    const A = w1 + w2
    if (A === 0) return { rgb: [0, 0, 0], a: 0, from, mixed: true }
    return { rgb: x.rgb.map((c, i) => (c * w1 + y.rgb[i] * w2) / A), a: A, from, mixed: true }
  }
  return fail('unsupported color expression')
}

function operand(text, tokens, depth) {
  const pieces = splitTop(text, ' ')
  const last = pieces.at(-1)
  if (pieces.length >= 2 && last && (last.endsWith('%') || (last.startsWith('var(') && last.length >= 4))) {
    const colour = evaluate(pieces.slice(0, -1).join(' '), tokens, depth + 1)
    if (colour.reason) return colour
    let p = last
    for (let n = depth + 1; p.length > 4 && p.startsWith('var(') && p.endsWith(')'); n++) {
      const token = tokens.get(p.slice(4, -1))
      if (!token) return fail('missing percentage token')
      if (n + 1 >= 17) return fail('percentage variable cycle')
      p = token.value
    }
    const v = Number(p.slice(0, -1))
    if (!p.endsWith('%') || !Number.isFinite(v) || v < 0 || v > 100) return fail('unsupported percentage expression')
    return { ...colour, p: v }
  }
  return evaluate(text, tokens, depth + 1)
}

const linear = (c) => {
  const s = c / 255
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
}
const luminance = (rgb) => 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2])

/** The WCAG ratio of `text` over `ground`, the ground laid over white. */
export function ratio(text, ground) {
  const g = ground.rgb.map((c) => c * ground.a + 255 * (1 - ground.a))
  const t = text.rgb.map((c, i) => c * text.a + g[i] * (1 - text.a))
  const [x, y] = [luminance(t) + 0.05, luminance(g) + 0.05]
  return Math.max(x, y) / Math.min(x, y)
}

// ---- the pairs ------------------------------------------------------------

const BASE = {
  '.notice': { 'background-color': 'var(--paper)', color: 'var(--ink)' },
  '.btn': { 'background-color': 'var(--surface)', color: 'var(--ink)' },
  '.capture-inner': { 'background-color': 'var(--paper)' },
  '.capture-field': { color: 'var(--ink)' },
}
const INKS = ['--ink', '--ink-2', '--ink-3']
const GROUNDS = ['--ground', '--surface', '--paper']
const TAGS = ['red', 'orange', 'green', 'teal', 'blue', 'purple']
const HIGHLIGHTS = ['yellow', 'green', 'blue', 'pink', 'orange', 'purple']
const VARIANTS = ['none', 'yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray']

/** Every pair the check measures on `sheet` for theme `id`: { mode, label,
 *  text, ground, threshold, ratio | reason }. */
export function contrastPairs(id, sheet) {
  const rules = readRules(sheet)
  const root = `[data-theme="${id}"]`
  const darkRoot = `${root}[data-mode="dark"]`
  const collect = (wanted, customOnly) => {
    const map = new Map()
    for (const rule of rules) {
      if (!rule.selectors.some((s) => wanted.includes(s))) continue
      for (const d of rule.declarations) {
        if (customOnly && !(d.name.length >= 2 && d.name.startsWith('--'))) continue
        map.set(d.name === 'background' ? 'background-color' : d.name, d)
      }
    }
    return map
  }
  const over = (...maps) => new Map(maps.flatMap((m) => [...m]))
  const pairs = []
  for (const mode of ['light', 'dark']) {
    const dark = mode === 'dark'
    const desc = (e) => [`${root} ${e}`]
    const darkDesc = (e) => [`${darkRoot} ${e}`]
    const tokens = dark ? over(collect([root], true), collect([darkRoot], true)) : collect([root], true)
    const element = (e) => {
      const base = new Map(Object.entries(BASE[e] ?? {}).map(([k, value]) => [k, { value }]))
      return over(base, collect(desc(e), false), dark ? collect(darkDesc(e), false) : new Map())
    }
    const local = (...es) =>
      over(collect(es.flatMap(desc), true), dark ? collect(es.flatMap(darkDesc), true) : new Map())
    const value = (map, key, otherwise) => map.get(key)?.value ?? otherwise
    const pair = (label, text, ground, map, threshold = 4.5) => {
      const t = evaluate(text, map)
      const g = t.reason ? t : evaluate(ground, map)
      const entry = { mode, label, text: t, ground: g, threshold }
      if (t.reason || g.reason) entry.reason = t.reason ?? g.reason
      else entry.ratio = ratio(t, g)
      pairs.push(entry)
    }
    const surface = (name, ground, ink, map) => {
      for (const c of TAGS) pair(`${name}: --tc-${c} on its ground`, `var(--tc-${c})`, ground, map)
      for (const c of HIGHLIGHTS) pair(`${name}: ink on --hl-${c}`, ink, `var(--hl-${c})`, map)
    }
    for (const ink of INKS) for (const g of GROUNDS) pair(`${ink} on ${g}`, `var(${ink})`, `var(${g})`, tokens)
    pair('--accent-ink on --accent', 'var(--accent-ink)', 'var(--accent)', tokens)
    for (const s of ['--danger', '--ok', '--warn']) pair(`${s} on --paper`, `var(${s})`, 'var(--paper)', tokens)
    pair('--ground on --ink (chip.is-on)', 'var(--ground)', 'var(--ink)', tokens)
    pair('--focus on --ground', 'var(--focus)', 'var(--ground)', tokens, 3)
    const notice = element('.notice')
    pair('notice: text on its background', value(notice, 'color', 'var(--ink)'),
      value(notice, 'background-color', 'var(--paper)'), tokens)
    const button = element('.btn')
    pair('notice: Undo and Dismiss labels on their buttons', value(button, 'color', 'var(--ink)'),
      value(button, 'background-color', 'var(--paper)'), tokens)
    surface('paper', 'var(--paper)', 'var(--ink)', tokens)
    const captureTokens = over(tokens, local('.capture-inner', '.capture-field'))
    let captureGround = splitTop(value(element('.capture-inner'), 'background-color', 'var(--paper)'), ',').at(-1)
    if (captureGround.includes('gradient(') || captureGround.startsWith('url(') || captureGround === 'none') {
      captureGround = 'var(--paper)'
    }
    surface('capture box', captureGround, value(element('.capture-field'), 'color', 'var(--ink)'), captureTokens)
    for (const v of VARIANTS) {
      const colored = `.card.color-${v}`
      const L = over(local('.card'), local(colored),
        dark ? collect(darkDesc('.card'), true) : new Map(), dark ? collect(darkDesc(colored), true) : new Map())
      const map = over(tokens, L)
      const ground = L.get('--card-bg')?.value ??
        (v === 'none' ? 'var(--paper)' : `color-mix(in srgb, var(--c-${v}) var(--tint), var(--paper))`)
      const text = L.has('--card-ink') ? 'var(--card-ink)' : 'var(--ink)'
      pair(`card ${v}: ink on bg`, text, ground, map)
      for (const [own, base, name] of [['--card-ink-3', '--ink-3', 'faint ink (kind, time)'], ['--card-accent', '--accent', 'link']]) {
        if (L.has(own)) pair(`card ${v}: ${name} on bg`, `var(${own})`, ground, map)
        else if (!L.has('--card-ink')) pair(`card ${v}: ${name} on bg`, `var(${base})`, ground, map)
      }
      surface(`card ${v}`, ground, text, map)
    }
  }
  return pairs
}

export const contrastFailures = (id, sheet) =>
  contrastPairs(id, sheet).filter((p) => p.reason || p.ratio < p.threshold)

// ---- OKLCH lightness --------------------------------------------------------

const toLinear = (c) => { const s = c / 255; return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4 }
const fromLinear = (l) => 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055)
function toOklab(rgb) {
  const [r, g, b] = rgb.map(toLinear)
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b)
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b)
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b)
  return [0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s]
}
function fromOklab([L, A, B]) {
  const l = (L + 0.3963377774 * A + 0.2158037573 * B) ** 3
  const m = (L - 0.1055613458 * A - 0.0638541728 * B) ** 3
  const s = (L - 0.0894841775 * A - 1.291485548 * B) ** 3
  return [4.0767416621 * l - 3.3077075681 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s].map((c) => Math.min(255, Math.max(0, fromLinear(c))))
}
const hex = (rgb, a) => '#' + [...rgb, ...(a < 1 ? [a * 255] : [])]
  .map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')

/** The colour with its OKLCH lightness moved by `step` (hue and chroma kept,
 *  clipped to sRGB), written as hex. */
export function shiftLightness(colour, step) {
  const [L, A, B] = toOklab(colour.rgb)
  return hex(fromOklab([Math.min(1, Math.max(0, L + step)), A, B]), colour.a)
}

// ---- mending a sheet ----------------------------------------------------------

/** `sheet` with the dark block's note colours (`--c-<colour>`) moved darker,
 *  OKLCH lightness only, each by the least that lets every lighter text on
 *  that colour's cards pass. For a theme whose dark notes are mid-tones: its
 *  ink, quiet ink, text colours and links keep their own colours instead of
 *  being lifted to near white. Pairs that still fail are left to `nudgeSheet`. */
export function deepenDarkNotes(id, sheet) {
  const darkRoot = normalise(`[data-theme="${id}"][data-mode="dark"]`)
  let text = sheet
  const changed = new Map()
  for (const v of VARIANTS.filter((name) => name !== 'none')) {
    const declaration = () => readRules(text).filter((r) => r.selectors.includes(darkRoot))
      .flatMap((r) => r.declarations).findLast((d) => d.name === `--c-${v}`)
    const start = declaration()
    if (!start) continue
    const original = evaluate(start.value, new Map())
    if (original.reason) continue
    // The card's own ground under lighter text; the highlight pairs keep
    // their own grounds and darker text is no reason to go darker.
    const failing = () => contrastFailures(id, text).some((p) => p.mode === 'dark' && !p.reason &&
      p.label.startsWith(`card ${v}: `) && (p.label.endsWith(' on bg') || p.label.endsWith(' on its ground')) &&
      luminance(p.text.rgb) > luminance(p.ground.rgb))
    for (let step = -0.004; failing() && step > -1; step -= 0.004) {
      const d = declaration()
      const next = shiftLightness(original, step)
      text = text.slice(0, d.at) + next + text.slice(d.end)
      changed.set(`dark --c-${v}: ${start.value}`, next)
    }
  }
  return { sheet: text, changed }
}

/** `sheet` with each failing pair's text colour moved away from its ground
 *  until every pair passes. The declaration mended is the one that gives the
 *  text its colour; a literal there is rewritten as hex. Throws on a pair it
 *  cannot mend that way (a ground colour, a mixed or missing text colour). */
export function nudgeSheet(id, sheet) {
  let text = sheet
  const changed = new Map()
  for (let round = 0; round < 5000; round++) {
    const failing = contrastFailures(id, text)
    if (!failing.length) return { sheet: text, changed }
    const f = failing[0]
    const from = f.text.from
    if (f.reason || !from?.end || f.text.mixed) {
      throw new Error(`${id} ${f.mode}: ${f.label} cannot be mended by its text colour (${f.reason ?? 'mixed or built-in colour'})`)
    }
    const darker = luminance(f.text.rgb) <= luminance(f.ground.rgb.map((c) => c * f.ground.a + 255 * (1 - f.ground.a)))
    let step = 0, next = from.value
    do {
      step += darker ? -0.004 : 0.004
      next = shiftLightness(f.text, step)
    } while (Math.abs(step) < 1 && ratio(evaluate(next, new Map()), f.ground) < f.threshold)
    if (!changed.has(from.value)) changed.set(`${f.mode} ${f.label}: ${from.value}`, next)
    text = text.slice(0, from.at) + next + text.slice(from.end)
  }
  throw new Error(`${id}: contrast mending does not settle`)
}
