// The built-in themes' sheets in the page's cascade layers. Each theme is
// one sheet (the file a built-in theme also exports as a package, where
// layers mean nothing); its last part, from its states mark on, holds the
// theme's own looks for the layout's states. The page's sheet
// (src/styles/index.css) declares the layers; at build time this plug-in
// puts each sheet's first part in the themes' layer and its last part in
// the layer above the layout's states, in place of the sheet's import of
// the theme list, so that a theme's base looks yield to the layout's
// states while its own state rules still have the last word.
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { layeredTheme } from '../src/shell/theme_parts.js'

export { STATES_MARK, THEMES_LAYER, THEME_STATES_LAYER, themeParts } from '../src/shell/theme_parts.js'

const LIST_IMPORT = /@import\s+"\.\/themes\.css"\s+layer\(quillory-themes\);\n?/

/** The theme sheets a theme list (written by make-theme-tokens.mjs: one import a line) imports, in order. */
export function themeSheets(list) {
  return [...readFileSync(list, 'utf8').matchAll(/^@import\s+"([^"]+)";/gm)].map((m) => resolve(dirname(list), m[1]))
}

/** The page's sheet with the theme list's import replaced by every sheet's two parts in their layers. */
export function layeredThemes(sheet, list) {
  if (!LIST_IMPORT.test(sheet)) throw new Error('the page\'s sheet no longer imports ./themes.css into the themes\' layer')
  const blocks = themeSheets(list).map((path) => layeredTheme(readFileSync(path, 'utf8')))
  return `${sheet.replace(LIST_IMPORT, '')}\n${blocks.join('\n')}\n`
}

/** The build's plug-in that lays the theme sheets into the page's sheet. */
export function themeLayersPlugin(sheet, list) {
  return {
    name: 'quillory-theme-layers',
    // Before the style plug-in reads the sheet's imports.
    enforce: 'pre',
    transform(code, id) {
      if (id.split('?')[0] !== sheet) return null
      for (const path of [list, ...themeSheets(list)]) this.addWatchFile(path)
      return { code: layeredThemes(code, list), map: null }
    },
  }
}
