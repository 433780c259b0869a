// The style sheets every theme preview adopts: one sheet of the layout and
// all built-in themes, parsed once for the page's life, and one sheet of the
// installed themes' CSS, parsed again only when that text changes. Installed
// CSS reaches previews only this way, as a constructed sheet.
import { layoutText, statesText, themeStateTexts, themeTexts } from 'virtual:preview-style'

// The miniature is a whole main window laid out 340px high at 1/0.42 of the
// tile's width, then zoomed to 0.42. Engines differ in what a zoomed
// element's percentage width is taken of: older ones take it of the
// container as laid out, so the window needs 100% / 0.42 of it; engines with
// the standard zoom take it of the container as seen, where 100% already
// lays the window out at 1/0.42 of the tile.
export const tileRules = (percentOfSeen = false) => [
  '.tile-root{position:absolute;inset:0;background:var(--ground)}',
  `.tile-root .window{width:${percentOfSeen ? '100%' : 'calc(100% / 0.42)'};height:340px;zoom:.42;border-radius:0;box-shadow:none;pointer-events:none}`,
].join('\n')

// Whether this engine takes a zoomed element's percentage width of its
// container as seen (the standard zoom).
function zoomTakesSeenWidth(doc = globalThis.document) {
  if (!doc?.body) return false
  const outer = doc.createElement('div')
  outer.style.cssText = 'position:absolute;visibility:hidden;width:100px'
  const inner = doc.createElement('div')
  inner.style.cssText = 'zoom:0.5;width:100%'
  outer.append(inner)
  doc.body.append(outer)
  const seen = inner.getBoundingClientRect().width
  outer.remove()
  return seen > 75
}

/**
 * The preview style text: the layout and the tile rules, each built-in
 * theme's looks, the layout's states and the themes' own state rules, in
 * the page's four cascade layers, so a preview weighs a theme's rules
 * against the layout's as the page does.
 */
export const previewStyleText = (percentOfSeen = false) => [
  '@layer quillory-layout, quillory-themes, quillory-states, quillory-theme-states;',
  `@layer quillory-layout {\n${layoutText}\n${tileRules(percentOfSeen)}\n}`,
  `@layer quillory-themes {\n${themeTexts.join('\n')}\n}`,
  `@layer quillory-states {\n${statesText}\n}`,
  `@layer quillory-theme-states {\n${themeStateTexts.join('\n')}\n}`,
].join('\n')

const cache = { base: null, installedText: null, installed: null }

function sheetOf(text) {
  const sheet = new CSSStyleSheet()
  sheet.replaceSync(text)
  return sheet
}

/** The sheets a preview adopts, given the installed themes' CSS ('' for none). */
export function previewSheets(installedCss = '') {
  cache.base ??= sheetOf(previewStyleText(zoomTakesSeenWidth()))
  if (!installedCss) return [cache.base]
  if (cache.installedText !== installedCss) {
    cache.installed = sheetOf(installedCss)
    cache.installedText = installedCss
  }
  return [cache.base, cache.installed]
}
