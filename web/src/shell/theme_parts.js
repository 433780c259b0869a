// A theme's sheet in the page's cascade layers. The page's sheet declares
// the layers (the layout's rules, the themes' looks, the layout's states,
// the themes' own looks for those states); a theme's sheet is one file whose
// last part, from its states mark on, holds its own looks for the layout's
// states. Its first part goes in the themes' layer, under the layout's
// states, and its last part in the layer above them, so a theme's base look
// for a button yields to the select-mode bar or a pressed toggle while its
// own look for that state still has the last word. The build lays the
// built-in themes so (scripts/theme-layers.mjs); an installed theme's sheet,
// which starts from a built-in one when it is an edited copy, is laid the
// same way when the page adds it.

export const STATES_MARK = "/* Its own looks for the layout's states"
export const THEMES_LAYER = 'quillory-themes'
export const THEME_STATES_LAYER = 'quillory-theme-states'

/** A theme sheet's text cut at its states mark: {base, states} ('' when it has none). */
export function themeParts(text) {
  const at = text.indexOf(STATES_MARK)
  return at < 0 ? { base: text, states: '' } : { base: text.slice(0, at), states: text.slice(at) }
}

/**
 * A theme sheet's text with its two parts in their layers ('' for an empty
 * sheet); `part` rewrites each part's text first.
 */
export function layeredTheme(text, part = (t) => t) {
  if (!text.trim()) return ''
  const { base, states } = themeParts(text)
  return [
    `@layer ${THEMES_LAYER} {\n${part(base)}\n}`,
    ...(states ? [`@layer ${THEME_STATES_LAYER} {\n${part(states)}\n}`] : []),
  ].join('\n')
}
