// The body attributes of the theme contract before the appearance settings
// are read. The pre-paint script in index.html has already stamped theme,
// mode and view for the first frame; this fills in the stand-by density and
// motion, and the defaults where the pre-paint script did not run.
export { CATALOG, STACK_THEME_IDS } from './theme_contract.js'

/** "system" resolves by the system preference; "light" and "dark" stand. */
export function resolveMode(mode, systemDark) {
  if (mode === 'system') return systemDark ? 'dark' : 'light'
  return mode
}

export function systemPrefersDark(win = window) {
  return !!win.matchMedia && win.matchMedia('(prefers-color-scheme: dark)').matches
}

/** Stamps the stand-by appearance on the body, keeping what is already there. */
export function applyStandbyAppearance(doc = document, win = window) {
  const body = doc.body
  const keep = (name, value) => { if (!body.hasAttribute(name)) body.setAttribute(name, value) }
  keep('data-theme', 'basic')
  if (!body.hasAttribute('data-mode')) {
    const used = resolveMode('system', systemPrefersDark(win))
    body.setAttribute('data-mode', used)
    doc.documentElement.style.colorScheme = used
  }
  keep('data-view', 'stream')
  body.setAttribute('data-density', 'comfortable')
  body.setAttribute('data-motion', 'on')
}
