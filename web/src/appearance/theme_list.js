// The themes a user can pick, as tiles {id, name, line}: the five built-in
// themes that are always there, the built-in themes added from the theme
// shelf, and the themes installed in the themes folder; and the picker's
// filter over them.
import { countLabel } from '../ui/counts.js'

/** The host the theme shelf is read from (the back end's compiled shelf). */
export const THEME_SHELF_HOST = 'themes.quillory.app'

const tile = (id, name, line) => Object.freeze({ id, name, line })

export const builtInThemes = Object.freeze([
  tile('basic', 'Basic', 'Clean and quiet'),
  tile('sticky', 'Sticky', 'Square notes on a desk'),
  tile('jotter', 'Jotter', 'Outlined pastel stickers'),
  tile('admiral', 'Admiral', 'Command console, navy and amber'),
  tile('bubble', 'Bubble', 'Chat bubbles with tails'),
])

export const shelfBuiltInThemes = Object.freeze([
  tile('starship', 'Starship', 'Bridge console, pill controls'),
  tile('halftone', 'Halftone', 'Pop art, Ben-Day dots'),
  tile('comic', 'Comic', 'Panels, captions, POW'),
  tile('terminal', 'Terminal', 'Phosphor console, scanlines'),
  tile('blueprint', 'Blueprint', 'Drafting board, dimension ticks'),
  tile('receipt', 'Receipt', 'Thermal slips, perforations'),
  tile('snapshot', 'Snapshot', 'Instant prints on cork'),
  tile('chalkboard', 'Chalkboard', 'Chalk on a green board'),
  tile('zine', 'Zine', 'Photocopied cut and paste'),
  tile('arcade', 'Arcade', '8-bit tiles, 1UP on a pin'),
  tile('legalpad', 'Legal pad', 'Canary stock, blue ink'),
  tile('newsprint', 'Newsprint', 'Column rules and drop caps'),
  tile('frosted', 'Frosted', 'Glass over a wallpaper'),
  tile('torn', 'Torn paper', 'Strips torn from a pad'),
  tile('notepad', 'Notepad', 'One editor, dashed note separators'),
  tile('glassy', 'Glassy', 'Thick lit glass, specular edges'),
  tile('orbit', 'Orbit', 'Orbital display, rings and gauges'),
])

/** An installed theme's tile. */
export const installedTile = (theme) =>
  tile(theme.id, theme.name, theme.legacy ? 'CSS only · not validated' : 'From your themes folder')

/** The three sets of the picker from an installed themes answer {themes, added}. */
export function themeSets(installed) {
  const added = new Set(installed?.added ?? [])
  return [
    { key: 'builtin', label: 'Built in', tiles: builtInThemes },
    { key: 'added', label: 'Added', tiles: shelfBuiltInThemes.filter((t) => added.has(t.id)) },
    { key: 'installed', label: 'From your themes folder', tiles: (installed?.themes ?? []).map(installedTile) },
  ]
}

/** Every theme the user can wear, in the picker's order; also a stack's theme list. */
export const themeChoices = (installed) => themeSets(installed).flatMap((set) => set.tiles)

/** The tiles whose name, line and id hold the filter text (trimmed, any case). */
export function filterTiles(tiles, filter) {
  const wanted = filter.trim().toLowerCase()
  if (wanted === '') return tiles
  return tiles.filter((t) => `${t.name} ${t.line} ${t.id}`.toLowerCase().includes(wanted))
}

/** "22 themes", or "3 of 22 themes" while the filter hides some. */
export function themeCountText(shown, total) {
  const all = countLabel(total, 'theme', 'themes')
  return shown === total ? all : `${shown} of ${all}`
}
