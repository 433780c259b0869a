// The picture an exported theme carries: its picker tile drawn off screen.
// The tile's own style text, with every asset it names inlined, goes into an
// SVG foreignObject beside a clone of the tile; the SVG is drawn on a canvas
// through a data: URL (a blob: URL would taint the canvas in the shell's
// engine) and encoded as PNG.

const MAX_WIDTH = 1024
const MAX_HEIGHT = 512
const MAX_PNG_BYTES = 2097152
const MAX_ASSET_BYTES = 8388608
const MAX_ASSETS_BYTES = 16777216
const FETCH_LIMIT_MS = 10000
const THEME_ID = /^[a-z][a-z0-9-]{0,39}$/
const XHTML = 'http://www.w3.org/1999/xhtml'

/** A failed preview: the page shows it as it shows a command's failure. */
export class ThemePreviewError extends Error {
  constructor(message) {
    super(message)
    this.code = 'theme_preview'
  }
}

const fail = (message) => { throw new ThemePreviewError(message) }

/** The picture's size for a preview box: at most twice the box, 1024 wide and 512 high. */
export function pictureSize(width, height) {
  const w = Math.max(1, Math.ceil(width))
  const h = Math.max(1, Math.ceil(height))
  const scale = Math.min(2, MAX_WIDTH / w, MAX_HEIGHT / h)
  return { w, h, pw: Math.max(1, Math.floor(w * scale)), ph: Math.max(1, Math.floor(h * scale)) }
}

/** A font-family list as lower-case names without quotes. */
export const familyNames = (list) =>
  list.split(',').map((name) => name.trim().replace(/^["']|["']$/g, '').toLowerCase()).filter(Boolean)

// Splits a declaration value at the commas outside brackets and quotes.
function topLevelParts(value) {
  const parts = []
  let depth = 0
  let quote = null
  let start = 0
  for (let i = 0; i < value.length; i++) {
    const c = value[i]
    if (quote) { if (c === quote) quote = null; continue }
    if (c === '"' || c === "'") quote = c
    else if (c === '(') depth++
    else if (c === ')') depth--
    else if (c === ',' && depth === 0) { parts.push(value.slice(start, i).trim()); start = i + 1 }
  }
  parts.push(value.slice(start).trim())
  return parts.filter(Boolean)
}

const URL_IN = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s"']*))\s*\)/g

/**
 * The one src entry of an @font-face that a preview can carry: a .woff2 file,
 * a data:font/woff2 URL, or any entry marked format("woff2"). Null when none.
 */
export function portableFontSource(src) {
  return topLevelParts(src).find((entry) => {
    if (/format\(\s*["']?woff2["']?\s*\)/i.test(entry)) return true
    const url = [...entry.matchAll(URL_IN)][0]
    const target = url ? (url[1] ?? url[2] ?? url[3]) : ''
    return /^data:font\/woff2[;,]/i.test(target) || /\.woff2$/i.test(target.split(/[?#]/)[0])
  }) ?? null
}

const THEME_NAMES = /\[data-theme\s*=\s*["']?([^"'\]\s]+)["']?\s*\]/g

// The rules of a list that belong in this theme's preview, as text.
function keptRules(rules, id, used) {
  const out = []
  for (const rule of rules) {
    if (rule.type === CSSRule.FONT_FACE_RULE) {
      const families = familyNames(rule.style.getPropertyValue('font-family'))
      if (!families.some((f) => used.has(f))) continue
      const source = portableFontSource(rule.style.getPropertyValue('src'))
      if (!source) fail('The theme preview font has no portable WOFF2 source.')
      const others = [...rule.style].filter((p) => p !== 'src').map((p) => `${p}:${rule.style.getPropertyValue(p)}`)
      out.push(`@font-face{${[...others, `src:${source}`].join(';')}}`)
    } else if (rule.type === CSSRule.STYLE_RULE) {
      const named = [...rule.selectorText.matchAll(THEME_NAMES)].map((m) => m[1])
      if (named.length === 0 || named.includes(id)) out.push(rule.cssText)
    } else if (rule.cssRules && rule.type !== CSSRule.KEYFRAMES_RULE) {
      const inner = keptRules(rule.cssRules, id, used)
      if (inner.length > 0) out.push(`${rule.cssText.slice(0, rule.cssText.indexOf('{'))}{${inner.join('\n')}}`)
    }
  }
  return out
}

// The document's @font-face rules (style sheets the page cannot read are skipped).
function documentFontFaces(doc) {
  const faces = []
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule.type === CSSRule.FONT_FACE_RULE) faces.push(rule)
      else if (rule.cssRules && rule.type !== CSSRule.KEYFRAMES_RULE) walk(rule.cssRules)
    }
  }
  for (const sheet of doc.styleSheets) {
    try { walk(sheet.cssRules) } catch { /* a sheet of another origin */ }
  }
  return faces
}

const ASSET_NAME = '[a-z0-9_-]+'
const THEME_ASSET = (id) => new RegExp(`^/${id}/(?:images/${ASSET_NAME}\\.(?:png|webp)|fonts/${ASSET_NAME}\\.woff2)$`)

/**
 * Whether a resolved asset URL is one a preview may inline for theme `id`.
 * `assetsPath` is where the page's own built files live (/assets/, or below
 * the window's path where the page is served under one).
 */
export function assetAllowed(url, id, pageOrigin, assetsPath = '/assets/') {
  if (url.search || url.hash) return false
  const themeScheme = (url.protocol === 'theme:' && url.hostname === 'localhost')
    || ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname === 'theme.localhost')
  if (themeScheme) return THEME_ASSET(id).test(url.pathname)
  return url.origin === pageOrigin && url.pathname.endsWith('.woff2')
    && (url.pathname.startsWith('/assets/') || url.pathname.startsWith(assetsPath)
      || url.pathname.includes('/node_modules/@fontsource/'))
}

const asDataUrl = (blob) => new Promise((resolve, reject) => {
  const reader = new FileReader()
  reader.onload = () => resolve(reader.result)
  reader.onerror = () => reject(reader.error)
  reader.readAsDataURL(blob)
})

// Data URLs a preview carries as they are: drawings, and font files the
// page's build wrote into its sheet. Any other data URL is refused like any
// other asset that is not one of the theme's or the page's own files.
const CARRIED_DATA = /^data:(?:image\/svg\+xml|font\/woff2)[;,]/i

/** The style text with every url(…) of an asset replaced by the asset's data URL. */
export async function inlineAssets(text, id, base, pageOrigin) {
  const assetsPath = new URL('assets/', base).pathname
  const found = new Map()
  for (const match of text.matchAll(URL_IN)) {
    const raw = match[1] ?? match[2] ?? match[3]
    if (CARRIED_DATA.test(raw) || found.has(raw)) continue
    let url
    try { url = new URL(raw, base) } catch { fail('The theme preview contains an unsupported asset.') }
    if (!assetAllowed(url, id, pageOrigin, assetsPath)) fail('The theme preview contains an unsupported asset.')
    found.set(raw, url)
  }
  let total = 0
  const inlined = new Map()
  for (const [raw, url] of found) {
    let response
    try {
      response = await fetch(url, { credentials: 'omit', cache: 'no-store', signal: AbortSignal.timeout(FETCH_LIMIT_MS) })
    } catch { fail('A theme preview asset could not be loaded.') }
    if (!response.ok) fail('A theme preview asset could not be loaded.')
    const blob = await response.blob().catch(() => fail('The preview asset could not be read.'))
    total += blob.size
    if (blob.size > MAX_ASSET_BYTES || total > MAX_ASSETS_BYTES) fail('The theme preview assets are too large.')
    inlined.set(raw, await asDataUrl(blob).catch(() => fail('The preview asset could not be read.')))
  }
  return text.replace(URL_IN, (whole, a, b, c) => {
    const data = inlined.get(a ?? b ?? c)
    return data ? `url("${data}")` : whole
  })
}

/** Whether drawn pixels (RGBA) are too blank to be a preview. */
export function looksBlank(pixels) {
  const count = pixels.length / 4
  const colours = new Set()
  let opaque = 0
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i + 3] !== 0) opaque++
    if (colours.size < 4) colours.add(((pixels[i] << 24) | (pixels[i + 1] << 16) | (pixels[i + 2] << 8) | pixels[i + 3]) >>> 0)
  }
  return opaque < count / 4 || colours.size < 4
}

// The tile root of the picker's tile for `id` and its preview box, when it is drawn.
function drawnTile(doc, id) {
  const tile = [...doc.querySelectorAll('.tiles [data-pick]')].find((el) => el.dataset.pick === id)
  const preview = [...(tile?.children ?? [])].find((el) => el.classList.contains('tile-preview') && el.shadowRoot)
  const root = preview?.shadowRoot.querySelector('.tile-root')
  return root && root.dataset.theme === id ? { preview, root } : null
}

const loaded = (src) => new Promise((resolve, reject) => {
  const image = new Image()
  image.onload = () => resolve(image)
  image.onerror = () => reject(new Error('not loaded'))
  image.src = src
})

// The SVG that draws the tile root of `id` on its own: a clone of it, with
// the tile's style text and every asset that text names inlined.
async function tileSvg(doc, id, { preview, root }) {
  const box = preview.getBoundingClientRect()
  const { w, h, pw, ph } = pictureSize(box.width, box.height)

  await doc.fonts.ready
  const used = new Set()
  for (const element of [root, ...root.querySelectorAll('*')]) {
    for (const name of familyNames(getComputedStyle(element).fontFamily)) used.add(name)
  }
  const own = preview.shadowRoot.adoptedStyleSheets.flatMap((sheet) => keptRules(sheet.cssRules, id, used))
  const faces = keptRules(documentFontFaces(doc), id, used)
  const text = await inlineAssets([...own, ...faces].join('\n'), id, doc.baseURI, doc.defaultView.location.origin)
  const style = [
    text,
    `.tile-root{position:relative!important;inset:auto!important;width:${w}px!important;height:${h}px!important;overflow:hidden!important}`,
    '*,*::before,*::after{animation:none!important;transition:none!important}',
  ].join('\n')

  const computed = getComputedStyle(root)
  const holder = doc.createElementNS(XHTML, 'div')
  holder.setAttribute('style', `font-size:${computed.fontSize};line-height:${computed.lineHeight}`)
  const sheet = doc.createElementNS(XHTML, 'style')
  sheet.textContent = style
  holder.append(sheet, root.cloneNode(true))
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${pw}" height="${ph}" viewBox="0 0 ${w} ${h}">`
    + `<foreignObject x="0" y="0" width="${w}" height="${h}">${new XMLSerializer().serializeToString(holder)}</foreignObject></svg>`

  return { svg, pw, ph }
}

/** The PNG bytes (a list of numbers) of theme `id`'s preview picture. */
export async function renderThemePreviewPng(id, doc = document) {
  if (typeof id !== 'string' || !THEME_ID.test(id)) fail('Choose a theme to export.')
  // Only a tile the picker draws now: one scrolled far away draws nothing.
  const found = drawnTile(doc, id)
  if (!found) fail('Open Appearance to preview this theme before exporting.')
  const { svg, pw, ph } = await tileSvg(doc, id, found)

  let image
  try { image = await loaded(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`) } catch { fail('The theme preview could not be rendered.') }
  const canvas = doc.createElement('canvas')
  canvas.width = pw
  canvas.height = ph
  const context = canvas.getContext('2d')
  if (!context) fail('The theme preview could not be rendered.')
  context.drawImage(image, 0, 0, pw, ph)
  let pixels
  try { pixels = context.getImageData(0, 0, pw, ph).data } catch { fail('The theme preview could not be rendered.') }
  if (looksBlank(pixels)) fail('The theme preview rendered empty. Please try again.')

  const blob = await new Promise((resolve) => {
    try { canvas.toBlob(resolve, 'image/png') } catch { resolve(null) }
  })
  if (!blob) fail('The theme preview could not be encoded.')
  if (blob.size > MAX_PNG_BYTES) fail('The theme preview is too large.')
  return Array.from(new Uint8Array(await blob.arrayBuffer()))
}
