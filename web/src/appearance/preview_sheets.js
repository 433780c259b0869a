// The style sheets every theme preview adopts: one sheet of the layout and
// all built-in themes, parsed once for the page's life, and one sheet of the
// installed themes' CSS, parsed again only when that text changes. Installed
// CSS reaches previews only this way, as a constructed sheet.
import { layoutText, themeTexts } from 'virtual:preview-style'

// The miniature is a whole main window laid out 340px high at 1/0.42 of the
// tile's width, then zoomed to 0.42.
export const TILE_RULES = [
  '.tile-root{position:absolute;inset:0;background:var(--ground)}',
  '.tile-root .window{width:calc(100% / 0.42);height:340px;zoom:.42;border-radius:0;box-shadow:none;pointer-events:none}',
].join('\n')

/** The preview style text: the layout, the tile rules, then each built-in theme. */
export const previewStyleText = () => [layoutText, TILE_RULES, ...themeTexts].join('\n')

const cache = { base: null, installedText: null, installed: null }

function sheetOf(text) {
  const sheet = new CSSStyleSheet()
  sheet.replaceSync(text)
  return sheet
}

/** The sheets a preview adopts, given the installed themes' CSS ('' for none). */
export function previewSheets(installedCss = '') {
  cache.base ??= sheetOf(previewStyleText())
  if (!installedCss) return [cache.base]
  if (cache.installedText !== installedCss) {
    cache.installed = sheetOf(installedCss)
    cache.installedText = installedCss
  }
  return [cache.base, cache.installed]
}
