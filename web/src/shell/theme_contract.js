// The theme contract the style sheet and the page's code share: the ids of
// the built-in themes, in their fixed order, and the 49 tokens every theme
// sets, in their fixed order. The back end holds the same two lists.

export const CATALOG = Object.freeze([
  'basic', 'sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic',
  'terminal', 'blueprint', 'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade',
  'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit',
])

/** The themes every window may wear without the user adding them. */
export const STACK_THEME_IDS = Object.freeze(['basic', 'sticky', 'jotter', 'admiral', 'bubble'])

export const TOKENS = Object.freeze([
  '--ground', '--surface', '--surface-2', '--paper', '--ink', '--ink-2', '--ink-3',
  '--line', '--line-strong', '--accent', '--accent-ink', '--accent-soft', '--focus',
  '--danger', '--ok', '--warn', '--pin',
  '--c-yellow', '--c-pink', '--c-blue', '--c-green', '--c-orange', '--c-purple', '--c-teal', '--c-gray',
  '--tint', '--font-ui', '--font-display', '--font-body', '--font-mono',
  '--r-window', '--r-card', '--r-ctrl', '--r-chip', '--shadow-card', '--shadow-pop', '--motion',
  '--tc-red', '--tc-orange', '--tc-green', '--tc-teal', '--tc-blue', '--tc-purple',
  '--hl-yellow', '--hl-green', '--hl-blue', '--hl-pink', '--hl-orange', '--hl-purple',
])
