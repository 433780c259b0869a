// The page side of themes once it runs: the body's theme, mode, density and
// motion follow the core's appearance settings (and the current stack's
// theme when themes follow stacks) and the system's light or dark
// preference; the installed theme's style sheet is kept in the page; the
// appearance mirror in local storage is kept for the next start; the
// window hears when the theme's ground colour changes.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react'
import { shellFileUrl } from './bridge.js'
import { installedThemes, reads } from './commands.js'
import { listenEvent } from './events.js'
import { useQuery } from './query.js'
import { CATALOG, STACK_THEME_IDS } from './theme_contract.js'
import { layeredTheme } from './theme_parts.js'

export { CATALOG, STACK_THEME_IDS } from './theme_contract.js'

const MIRROR_KEY = 'quillory.appearance'
const INSTALLED_ID = /^[a-z][a-z0-9-]{0,39}$/
const MODES = ['light', 'dark', 'system']
const DARK_QUERY = '(prefers-color-scheme: dark)'

/** "system" resolves by the system preference; "light" and "dark" stand. */
export function resolveMode(mode, systemDark) {
  if (mode === 'system') return systemDark ? 'dark' : 'light'
  return mode === 'dark' ? 'dark' : 'light'
}

export function systemPrefersDark(win = window) {
  return !!win.matchMedia && win.matchMedia(DARK_QUERY).matches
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

/** The shell's appearance global as {theme, mode}, each null when unusable. */
export function readShellAppearance(win = window) {
  const g = win.__QUILLORY_APPEARANCE__
  if (!g || typeof g !== 'object') return { theme: null, mode: null }
  const hasTokens = typeof g.tokenCss === 'string' && g.tokenCss !== ''
  const theme = typeof g.theme === 'string' && (CATALOG.includes(g.theme) || (hasTokens && INSTALLED_ID.test(g.theme)))
    ? g.theme : null
  return { theme, mode: MODES.includes(g.mode) ? g.mode : null }
}

export function readAppearanceMirror(storage = globalThis.localStorage) {
  const out = { theme: 'basic', mode: 'system', view: 'stream' }
  try {
    const m = JSON.parse(storage.getItem(MIRROR_KEY))
    if (m && typeof m === 'object') {
      if (CATALOG.includes(m.theme)) out.theme = m.theme
      if (MODES.includes(m.mode)) out.mode = m.mode
      if (m.view === 'stream' || m.view === 'grid') out.view = m.view
    }
  } catch { /* the defaults stand */ }
  return out
}

export function writeAppearanceMirror(storage, fields) {
  try {
    storage.setItem(MIRROR_KEY, JSON.stringify({ ...readAppearanceMirror(storage), ...fields }))
  } catch { /* a full or missing storage only costs the next start's first frame */ }
}

export function setBodyView(doc, view) {
  doc.body.setAttribute('data-view', view === 'grid' ? 'grid' : 'stream')
}

const ASSET_URL = /url\("quillory-theme-asset:([a-z][a-z0-9-]*\/(?:images|fonts)\/[a-z0-9_.-]+)"\)/g

/** Points a theme's asset URLs at the shell's theme scheme. */
export function rewriteThemeAssetUrls(css) {
  return css.replace(ASSET_URL, (_, path) => {
    const url = shellFileUrl(path, 'theme').replace(/%2F/gi, '/')
    return `url("${url}")`
  })
}

/**
 * A sheet's rules as the engine reads the text, written out again. A sheet
 * used as written may close more braces than it opens, or leave a block or
 * a comment open; written out rule by rule it holds exactly its own rules,
 * so put inside a layer it can neither close that layer nor swallow what
 * follows it.
 */
export function balancedRules(css) {
  const sheet = new CSSStyleSheet()
  try { sheet.replaceSync(css) } catch { return '' }
  return Array.from(sheet.cssRules, (rule) => rule.cssText).join('\n')
}

/**
 * An installed theme's CSS as the page wears it: its asset URLs pointed at
 * the shell, its looks under the layout's states and its own looks for
 * those states above them, as a built-in theme's are, each part kept inside
 * its layer whatever its braces.
 */
export function installedSheetText(css) {
  return layeredTheme(rewriteThemeAssetUrls(css), balancedRules)
}

/** The theme the window wears. */
export function stackThemeFor(settings, stackTheme, win = window, extraIds = []) {
  if (!settings.themePerStack) return settings.theme
  if (stackTheme === undefined) return readShellAppearance(win).theme ?? settings.theme
  if (stackTheme && (STACK_THEME_IDS.includes(stackTheme) || extraIds.includes(stackTheme))) return stackTheme
  return settings.theme
}

// The installed themes, shared by every hook of the page.
const installed = {
  answer: { themes: [], skipped: [], added: [] },
  extraIds: null,
  currentId: null,
  settingsShowing: false,
  subscribers: new Set(),
}

/**
 * A style sheet cut down to its custom properties, each rule keeping its
 * selector: the colours and fonts of a theme without any rule that could
 * move or hide a control.
 */
export function customPropertiesOnly(css) {
  const sheet = new CSSStyleSheet()
  try { sheet.replaceSync(css) } catch { return '' }
  const out = []
  for (const rule of sheet.cssRules) {
    if (!(rule instanceof CSSStyleRule)) continue
    const declarations = []
    for (let i = 0; i < rule.style.length; i++) {
      const name = rule.style.item(i)
      if (name.startsWith('--')) declarations.push(`${name}:${rule.style.getPropertyValue(name).trim()}`)
    }
    if (declarations.length) out.push(`${rule.selectorText}{${declarations.join(';')}}`)
  }
  return out.join('\n')
}

// A theme folder holding only a style sheet (legacy) is used as written, with
// no contract checked. While Settings shows, the window wears only its
// custom properties, so such a sheet cannot take away the way back to
// another theme; a package theme is held to the contract and wears all of it.
function installedStyleText(theme) {
  if (!theme || typeof theme.css !== 'string') return ''
  const css = theme.legacy && installed.settingsShowing ? customPropertiesOnly(theme.css) : theme.css
  return installedSheetText(css)
}

/** Tells the installed theme's style whether Settings shows. */
export function setSettingsShowing(showing) {
  if (installed.settingsShowing === showing) return
  installed.settingsShowing = showing
  writeInstalledStyle()
}

function initialExtraIds() {
  const theme = readShellAppearance().theme
  return theme && !STACK_THEME_IDS.includes(theme) ? [theme] : []
}

function extraIdsNow() {
  if (installed.extraIds === null) installed.extraIds = initialExtraIds()
  return installed.extraIds
}

function writeInstalledStyle(doc = document) {
  const theme = installed.answer.themes.find((t) => t.id === installed.currentId)
  let element = doc.getElementById('quillory-installed-themes')
  if (!element) {
    element = doc.createElement('style')
    element.id = 'quillory-installed-themes'
    doc.head.append(element)
  }
  const css = installedStyleText(theme)
  if (element.textContent !== css) element.textContent = css
}

/** Which installed theme's style the window wears (the appearance hook keeps it). */
export function setCurrentInstalledId(id) {
  if (installed.currentId === id) return
  installed.currentId = id
  writeInstalledStyle()
}

export function applyInstalledThemes(answer) {
  installed.answer = {
    themes: Array.isArray(answer?.themes) ? answer.themes : [],
    skipped: Array.isArray(answer?.skipped) ? answer.skipped : [],
    added: Array.isArray(answer?.added) ? answer.added : [],
  }
  installed.extraIds = [...installed.answer.themes.map((t) => t.id), ...installed.answer.added]
  writeInstalledStyle()
  document.getElementById('quillory-first-paint-tokens')?.remove()
  for (const fn of [...installed.subscribers]) fn()
}

export async function loadInstalledThemes() {
  const answer = await installedThemes()
  applyInstalledThemes(answer)
  return answer
}

function subscribeInstalled(fn) {
  installed.subscribers.add(fn)
  return () => installed.subscribers.delete(fn)
}

export function useInstalledThemes() {
  return useSyncExternalStore(subscribeInstalled, () => installed.answer)
}

export function useInstalledThemeIds() {
  useEffect(() => {
    let unlisten = null
    let live = true
    listenEvent('themes-changed', () => { loadInstalledThemes().catch(() => {}) })
      .then((u) => { if (live) unlisten = u; else u() }, () => {})
    return () => { live = false; unlisten?.().catch?.(() => {}) }
  }, [])
  return useSyncExternalStore(subscribeInstalled, extraIdsNow)
}

export function useSystemDark() {
  const [dark, setDark] = useState(() => systemPrefersDark())
  useEffect(() => {
    if (!window.matchMedia) return undefined
    const query = window.matchMedia(DARK_QUERY)
    const onChange = () => setDark(query.matches)
    query.addEventListener('change', onChange)
    return () => query.removeEventListener('change', onChange)
  }, [])
  return dark
}

function standbySettings() {
  const shell = readShellAppearance()
  const mirror = readAppearanceMirror()
  return {
    theme: shell.theme ?? mirror.theme,
    mode: shell.mode ?? mirror.mode,
    themePerStack: false,
    density: 'comfortable',
    motion: true,
    defaultPaper: null,
  }
}

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i

// Appearance choices made in this window and still being saved: the window
// wears them at once, and the saved settings take over when the save answers.
const choices = { fields: Object.freeze({}), subscribers: new Set(), replacers: new Set() }

function setChoices(fields) {
  choices.fields = Object.freeze(fields)
  for (const fn of [...choices.subscribers]) fn()
}

function subscribeChoices(fn) {
  choices.subscribers.add(fn)
  return () => choices.subscribers.delete(fn)
}

/** Shows `fields` of the appearance settings in this window while they save. */
export function showAppearanceChoice(fields) {
  setChoices({ ...choices.fields, ...fields })
}

/**
 * Ends the showing of `field` = `value` once its save answered: with the
 * saved settings (`saved`) the window's settings are replaced; without
 * (a refused save) the window goes back to what it read. A later choice of
 * the same field keeps showing.
 */
export function settleAppearanceChoice(field, value, saved = null) {
  if (saved) for (const replace of [...choices.replacers]) replace(saved)
  if (choices.fields[field] !== value) return
  const { [field]: _, ...rest } = choices.fields
  setChoices(rest)
}

/** Keeps the body's theme attributes in line with the appearance settings. */
export function useAppearance(enabled, onGround, stackTheme, extraIds = []) {
  const { read, replace } = useQuery(enabled ? reads.appearanceSettings() : null, ['appearance'])
  const chosen = useSyncExternalStore(subscribeChoices, () => choices.fields)
  useEffect(() => {
    choices.replacers.add(replace)
    return () => { choices.replacers.delete(replace) }
  }, [replace])
  const remembered = useRef(null)
  const standby = useRef(null)
  const lastGround = useRef(null)
  const groundRef = useRef(onGround)
  groundRef.current = onGround
  if (installed.currentId === null && typeof document !== 'undefined') {
    installed.currentId = document.body.getAttribute('data-theme') ?? readShellAppearance().theme
  }
  if (read.status === 'ready') remembered.current = read.value
  if (standby.current === null) standby.current = standbySettings()
  const settings = useMemo(() => {
    const base = remembered.current ?? standby.current
    return Object.keys(chosen).length === 0 ? base : { ...base, ...chosen }
  }, [remembered.current, standby.current, chosen]) // eslint-disable-line react-hooks/exhaustive-deps
  const theme = stackThemeFor(settings, stackTheme, window, extraIds)
  const extraKey = extraIds.join(' ')
  const settingsRead = remembered.current !== null

  useLayoutEffect(() => {
    const body = document.body
    const apply = () => {
      body.setAttribute('data-density', settings.density === 'compact' ? 'compact' : 'comfortable')
      body.setAttribute('data-motion', settings.motion === false ? 'off' : 'on')
      setCurrentInstalledId(theme)
      const wearable = STACK_THEME_IDS.includes(theme) || extraIds.includes(theme)
      body.setAttribute('data-theme', wearable ? theme : 'basic')
      const used = resolveMode(settings.mode, systemPrefersDark())
      body.setAttribute('data-mode', used)
      document.documentElement.style.colorScheme = used
      const ground = getComputedStyle(body).getPropertyValue('--ground').trim()
      if (HEX.test(ground) && ground !== lastGround.current) {
        lastGround.current = ground
        groundRef.current?.(ground)
      }
    }
    if (settingsRead) writeAppearanceMirror(localStorage, { theme, mode: settings.mode })
    apply()
    if (settings.mode !== 'system' || !window.matchMedia) return undefined
    const query = window.matchMedia(DARK_QUERY)
    query.addEventListener('change', apply)
    return () => query.removeEventListener('change', apply)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settings, theme, extraKey, settingsRead])
  return settings
}
