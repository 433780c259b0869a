// Writes the token rules of the 22 built-in themes into their sheets
// (src/styles/themes/<id>.css) and the page's list of them (themes.css).
// Each theme fixes its telling colours, fonts, radii, motion and tint below;
// the remaining contract tokens are worked out from those so that quiet text
// stays readable on the theme's paper, and every colour passes the
// contrast check that a theme package meets (theme-contrast.mjs). Run it again after changing a theme:
//   node scripts/make-theme-tokens.mjs
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { CATALOG, TOKENS } from '../src/shell/theme_contract.js'
import { deepenDarkNotes, nudgeSheet } from './theme-contrast.mjs'

const web = join(dirname(fileURLToPath(import.meta.url)), '..')

// ---- colour arithmetic (sRGB, as CSS colour mixing does it) -------------
const parse = (hex) => {
  let h = hex.slice(1)
  if (h.length === 3) h = [...h].map((c) => c + c).join('')
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16))
}
const toHex = (rgb) => '#' + rgb.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')
/** `a` at `share` (0..1) over `b`. */
const mix = (a, b, share) => {
  const [x, y] = [parse(a), parse(b)]
  return toHex(x.map((v, i) => v * share + y[i] * (1 - share)))
}
const luminance = (hex) => {
  const lin = parse(hex).map((v) => {
    const c = v / 255
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  })
  return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]
}
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p)
  return (x + 0.05) / (y + 0.05)
}
/** Moves `colour` toward `toward` until it reaches `target` against every ground. */
const readable = (colour, grounds, target, toward) => {
  let c = colour
  for (let share = 0.05; grounds.some((g) => contrast(c, g) < target) && share <= 1; share += 0.05) {
    c = mix(toward, colour, share)
  }
  return c
}

// ---- font stacks ---------------------------------------------------------
const F = {
  inter: 'Inter,system-ui,sans-serif',
  interUi: 'Inter,"Segoe UI",system-ui,sans-serif',
  interDisplay: 'Inter,"Segoe UI Variable Display","Segoe UI",system-ui,sans-serif',
  interText: 'Inter,"Segoe UI Variable Text","Segoe UI",system-ui,sans-serif',
  mono: '"JetBrains Mono",Consolas,monospace',
  monoCourier: '"JetBrains Mono",Consolas,"Courier New",monospace',
  monoCascadia: '"JetBrains Mono",Consolas,"Cascadia Mono",monospace',
  monoCascadiaFirst: '"JetBrains Mono","Cascadia Mono",Consolas,monospace',
  monoAll: '"JetBrains Mono",Consolas,"Cascadia Mono","Courier New",monospace',
  marker: '"Permanent Marker","Segoe Print","Comic Sans MS",cursive',
  kalam: 'Kalam,"Segoe Print","Comic Sans MS",cursive',
  fredoka: 'Fredoka,Nunito,"Segoe UI",system-ui,sans-serif',
  nunito: 'Nunito,"Segoe UI",system-ui,sans-serif',
  antonio: 'Antonio,"Bahnschrift Condensed","Arial Narrow",sans-serif',
  antonImpact: 'Anton,Impact,"Arial Narrow Bold","Franklin Gothic Demi Cond",sans-serif',
  antonNarrow: 'Anton,"Arial Narrow","Segoe UI",sans-serif',
  bangers: 'Bangers,Impact,"Arial Narrow Bold",sans-serif',
  comicNeue: '"Comic Neue","Comic Sans MS","Segoe UI",system-ui,sans-serif',
  caveat: 'Caveat,"Segoe Print","Comic Sans MS",cursive',
  elite: '"Special Elite","Courier New",Courier,monospace',
  pixel: '"Press Start 2P",Consolas,"Courier New",monospace',
  serif: '"Source Serif 4",Georgia,"Times New Roman",serif',
}

// ---- the themes: [display, ui, body, mono], radii [card, ctrl, chip, window],
// motion, tint [light, dark], and per mode ground, surface, paper, ink,
// accent, accent-ink, pin.
const T = (fonts, radii, motion, tint, light, dark) => ({ fonts, radii, motion, tint, light, dark })
const C = (ground, surface, paper, ink, accent, accentInk, pin) =>
  ({ ground, surface, paper, ink, accent, accentInk, pin })

const THEMES = {
  basic: T([F.inter, F.inter, F.inter, F.mono], ['10px', '7px', '999px', '10px'], '.16s', ['40%', '18%'],
    C('#f3f3f5', '#fff', '#fff', '#181a20', '#4f46e5', '#fff', '#c16a05'),
    C('#141519', '#1b1c22', '#1f2028', '#eceef3', '#b4afff', '#0f0f18', '#f5b13d')),
  sticky: T([F.marker, F.kalam, F.kalam, F.monoCourier], ['2px', '4px', '4px', '10px'], '.16s', ['100%', '100%'],
    C('#efe6d3', '#e6dbc4', '#fffdf6', '#2b2418', '#1f4ed8', '#fff', '#e23a2e'),
    C('#2b2119', '#211913', '#2f2721', '#f3eadb', '#9db8ff', '#0d1a3d', '#ff4a3d')),
  jotter: T([F.fredoka, F.nunito, F.nunito, F.monoCourier], ['14px', '10px', '999px', '12px'], '.16s', ['100%', '100%'],
    C('#fff8e7', '#fff3d6', '#fff', '#2a1e17', '#0a6a8c', '#fff', '#e0457b'),
    C('#1c1511', '#261c16', '#30251e', '#fff3dc', '#7fd8f7', '#0b2a36', '#ff6fa8')),
  admiral: T([F.antonio, F.antonio, F.interUi, F.monoCascadia], ['8px', '8px', '8px', '10px'], '.14s', ['0%', '0%'],
    C('#d5d9e0', '#e6e9ef', '#f4f6fa', '#0c1426', '#b3341a', '#fff', '#a8570b'),
    C('#04070f', '#0b1630', '#0a142c', '#e8eef8', '#ff6a3d', '#12060a', '#ffc35a')),
  bubble: T([F.nunito, F.nunito, F.nunito, F.monoCourier], ['18px', '12px', '999px', '14px'], '.18s', ['55%', '28%'],
    C('#f3f7fb', '#fff', '#fff', '#1c2340', '#2456c9', '#fff', '#cf6a02'),
    C('#12162a', '#181d35', '#1c2240', '#f1f4fc', '#b7cdff', '#0f1430', '#f5b13d')),
  starship: T([F.antonio, F.antonio, F.interUi, F.monoCascadia], ['8px', '999px', '999px', '12px'], '.16s', ['0%', '0%'],
    C('#f2ede4', '#faf6ee', '#fffdf8', '#161412', '#ff9a33', '#000', '#b5540a'),
    C('#000', '#131318', '#0e0e12', '#f3ede3', '#ff9a33', '#000', '#fc6')),
  halftone: T([F.antonImpact, F.interUi, F.interUi, F.monoCascadiaFirst], ['4px', '2px', '2px', '8px'], '.14s', ['100%', '100%'],
    C('#fff', '#fff', '#fff', '#0a0a0a', '#1d6fd8', '#fff', '#c61926'),
    C('#000', '#111', '#161616', '#fff', '#ffd60a', '#0a0a0a', '#ffd60a')),
  comic: T([F.bangers, F.comicNeue, F.comicNeue, F.monoCourier], ['2px', '3px', '3px', '4px'], '.14s', ['62%', '18%'],
    C('#f6efdc', '#fdf8ea', '#fffcf0', '#14110d', '#d7263d', '#fff', '#d7263d'),
    C('#151a2b', '#1a2033', '#1c2338', '#f5f1e6', '#ff6b7a', '#14110d', '#ffd94a')),
  terminal: T([F.monoAll, F.monoAll, F.monoAll, F.monoAll], ['0px', '0px', '0px', '6px'], '.14s', ['22%', '14%'],
    C('#e3e9e1', '#eef2ec', '#f7faf5', '#0d1a10', '#0b5f30', '#fff', '#8a4b06'),
    C('#050806', '#0a0f0b', '#080d09', '#c6ffd9', '#39ff88', '#00150a', '#ffc14d')),
  blueprint: T([F.monoAll, F.monoAll, F.interUi, F.monoCascadia], ['2px', '2px', '2px', '8px'], '.16s', ['30%', '16%'],
    C('#e9f0f7', '#f2f7fc', '#f8fbfe', '#0b2b4a', '#12558f', '#fff', '#b3261e'),
    C('#0a2c50', '#0d3660', '#0d3861', '#eaf4ff', '#7fd4ff', '#04233f', '#ffd166')),
  receipt: T([F.monoAll, F.monoAll, F.monoAll, F.monoAll], ['0px', '0px', '0px', '6px'], '.16s', ['100%', '100%'],
    C('#cfc9bb', '#e4dfd3', '#fbfaf5', '#221f1a', '#b3241f', '#fff', '#b3241f'),
    C('#141210', '#1b1815', '#1e1b17', '#eeeadd', '#ffb454', '#241704', '#ff8a70')),
  snapshot: T([F.kalam, F.interUi, F.interUi, F.monoCourier], ['2px', '6px', '999px', '10px'], '.17s', ['100%', '100%'],
    C('#d8c9ab', '#ebe1cd', '#f2f0e8', '#221d17', '#15547f', '#fff', '#bb3326'),
    C('#241d18', '#1b1613', '#2b241d', '#f3ece1', '#95c6ee', '#07223a', '#ff6f5c')),
  chalkboard: T([F.caveat, F.nunito, F.nunito, F.monoCourier], ['3px', '4px', '999px', '10px'], '.16s', ['26%', '16%'],
    C('#dde3d8', '#e6d7bd', '#f4f7f0', '#182620', '#1c6b4f', '#fff', '#a83320'),
    C('#1e352c', '#33251a', '#26433a', '#eff3e7', '#ffe9a8', '#2b2200', '#ff9e8c')),
  zine: T([F.marker, F.monoCourier, F.elite, F.monoCourier], ['0px', '0px', '0px', '4px'], '.15s', ['28%', '20%'],
    C('#e4e1d8', '#d9d5ca', '#fcfbf7', '#12110e', '#a80f47', '#fff', '#33312c'),
    C('#131210', '#1c1b18', '#1a1916', '#f5f3eb', '#ff8fb0', '#2b0012', '#c9c4b8')),
  arcade: T([F.pixel, F.monoAll, F.monoAll, F.monoAll], ['0px', '0px', '0px', '4px'], '.14s', ['45%', '18%'],
    C('#c3ce9b', '#b2bd88', '#d5dcae', '#12200c', '#2b4a12', '#dbe3b4', '#8f1a12'),
    C('#0d0b1a', '#171331', '#181432', '#f3f4ff', '#ffec27', '#1a1400', '#ff1d61')),
  legalpad: T([F.kalam, F.interUi, F.kalam, F.monoCourier], ['0px', '4px', '999px', '8px'], '.17s', ['100%', '100%'],
    C('#d9cfb4', '#eae2ca', '#fbf2ad', '#16306e', '#1b3f9c', '#fff', '#b3241f'),
    C('#1b1c1f', '#24262b', '#26282e', '#efeade', '#9db8ff', '#0b1b46', '#ff7a6a')),
  newsprint: T([F.antonNarrow, F.interUi, F.serif, F.monoCourier], ['0px', '0px', '0px', '4px'], '.15s', ['24%', '26%'],
    C('#d9d4c7', '#e7e2d6', '#f2efe6', '#1a1916', '#9c271d', '#fff', '#9c271d'),
    C('#101216', '#181b20', '#1b1e24', '#eceef1', '#e6a63f', '#231502', '#e6a63f')),
  frosted: T([F.interDisplay, F.interText, F.interText, F.monoCascadia], ['14px', '9px', '999px', '14px'], '.2s', ['44%', '40%'],
    C('#e8ecf4', '#f4f7fc', '#fdfdff', '#12161e', '#0a62cf', '#fff', '#9c5d00'),
    C('#12141c', '#1c1f2a', '#1b1e28', '#f0f2f8', '#64a8ff', '#04203f', '#ffb454')),
  torn: T([F.nunito, F.interUi, F.interUi, F.monoCourier], ['0px', '5px', '999px', '8px'], '.17s', ['72%', '30%'],
    C('#cdc6b7', '#e4dfd4', '#fcfbf6', '#211f1a', '#8f3418', '#fff', '#a53c1c'),
    C('#131210', '#1d1b18', '#2c2925', '#eee9df', '#ff9068', '#2a0d02', '#ff9068')),
  notepad: T([F.inter, F.inter, F.mono, F.mono], ['0px', '3px', '3px', '6px'], '.16s', ['12%', '8%'],
    C('#fff', '#f3f3f3', '#fff', '#1b1c20', '#005a9e', '#fff', '#d57506'),
    C('#1f2028', '#191a20', '#1f2028', '#eceef3', '#9acbff', '#0f0f18', '#f5b13d')),
  glassy: T([F.interDisplay, F.interText, F.interText, F.monoCascadia], ['22px', '14px', '999px', '26px'], '.22s', ['46%', '42%'],
    C('#e9ecfb', '#eef1fe', '#fdfeff', '#101724', '#0a4dbe', '#fff', '#a4600b'),
    C('#0a0c16', '#1a1a30', '#151b28', '#eef2fa', '#8cbcff', '#04203f', '#ffb454')),
  orbit: T([F.antonio, F.interUi, F.interUi, F.monoCascadia], ['5px', '4px', '3px', '10px'], '.16s', ['28%', '16%'],
    C('#e9f1f6', '#f5fafc', '#fff', '#0a2433', '#0e6b83', '#fff', '#8a5a00'),
    C('#04101d', '#08192b', '#071e33', '#dceefb', '#3fd7e6', '#00161d', '#ffc861')),
}

// The grounds a theme's textures, washes and glass leave under its quiet
// text where they are least kind to it (read off the page in Chromium, the
// darkest tenth under the glyphs in a light mode, the lightest in a dark
// one): --ink-3 reads on these too, not only on the flat colours.
const QUIET_GROUNDS = {
  arcade: { light: ['#9fac7f'] },
  chalkboard: { light: ['#c6d1c5'] },
  comic: { dark: ['#434857'] },
  frosted: { light: ['#c5c9d3'] },
  glassy: { light: ['#a4c4fd', '#76dbd9'], dark: ['#0a4b49'] },
  legalpad: { light: ['#d2c7a9'] },
  newsprint: { light: ['#cfcabd'] },
  snapshot: { light: ['#c4b9a4'], dark: ['#524534'] },
  sticky: { dark: ['#544534'] },
  terminal: { light: ['#c7d2c7'] },
  torn: { light: ['#c6beae'], dark: ['#4c442e'] },
  zine: { light: ['#c9c6bd'] },
}

// Dark blocks of these keep the light paper colours.
const KEEP_LIGHT_PAPERS = new Set(['basic', 'bubble', 'starship', 'halftone', 'comic', 'arcade', 'legalpad'])
// Dark notes of these are mid-tones that only near-white text could pass;
// they go darker instead, so their text keeps its colours.
const DEEPEN_DARK_NOTES = new Set(['receipt'])
// These state their light block under the light mode selector too, and
// notepad's dark block states every token.
const LIGHT_UNDER_MODE = new Set(['jotter', 'notepad'])
const DARK_STATES_ALL = new Set(['notepad'])

const PAPERS = {
  yellow: '#ffd84d', pink: '#ff9ec6', blue: '#8ec5ff', green: '#9ee29b',
  orange: '#ffb35c', purple: '#c9b5ff', teal: '#8ae0d6', gray: '#cfd3da',
}
const SIGNALS = {
  light: { danger: '#c0243a', ok: '#1e7f47', warn: '#a35f00' },
  dark: { danger: '#ff7a88', ok: '#63d391', warn: '#f3b95a' },
}
const TEXT_COLOURS = {
  light: { red: '#c01823', orange: '#a64107', green: '#1c6f31', teal: '#106d66', blue: '#0d5dc6', purple: '#8828dc' },
  dark: { red: '#f39aa0', orange: '#f99b65', green: '#34cc5a', teal: '#1cc7b8', blue: '#82b5f7', purple: '#cba2f0' },
}
const HIGHLIGHTS = {
  light: { yellow: '#ffdb29', green: '#acecb7', blue: '#c2e0ff', pink: '#fed0e7', orange: '#ffd6ac', purple: '#e9d5ff' },
  dark: { yellow: '#635300', green: '#176123', blue: '#0053a6', pink: '#a70455', orange: '#854200', purple: '#6c00e7' },
}
const SHADOWS = {
  light: ['0 1px 2px #14141e0a,0 4px 12px -8px #14141e29,0 0 0 1px var(--line)',
    '0 14px 36px #14141e2e,0 0 0 1px var(--line)'],
  dark: ['0 1px 2px #0000003d,0 5px 14px -9px #0006,0 0 0 1px var(--line)',
    '0 14px 36px #00000080,0 0 0 1px var(--line-strong)'],
}

// The values that basic states outright rather than works out.
const BASIC = {
  light: { '--surface-2': '#eceef2', '--ink-2': '#454a56', '--ink-3': '#5e6373', '--line': '#e2e4ea',
    '--line-strong': '#b9bec9', '--accent-soft': '#e8e7fb', '--focus': '#4f46e5' },
  dark: { '--surface-2': '#262833', '--ink-2': '#c3c7d2', '--ink-3': '#adb2c0', '--line': '#2c2e38',
    '--line-strong': '#4a4e62', '--accent-soft': '#2a2852', '--focus': '#c3bfff' },
}

function tokensFor(id, theme, mode) {
  const c = theme[mode]
  const dark = mode === 'dark'
  const grounds = [c.ground, c.surface, c.paper]
  const v = {
    '--ground': c.ground,
    '--surface': c.surface,
    '--surface-2': mix(c.ink, c.surface, dark ? 0.09 : 0.07),
    '--paper': c.paper,
    '--ink': c.ink,
    '--ink-2': readable(mix(c.ink, c.paper, 0.8), grounds, 7, c.ink),
    '--ink-3': readable(mix(c.ink, c.paper, 0.64), [...grounds, ...(QUIET_GROUNDS[id]?.[mode] ?? [])], 4.5, c.ink),
    '--line': mix(c.ink, c.paper, dark ? 0.09 : 0.11),
    '--line-strong': mix(c.ink, c.paper, dark ? 0.26 : 0.3),
    '--accent': c.accent,
    '--accent-ink': c.accentInk,
    '--accent-soft': mix(c.accent, c.paper, dark ? 0.22 : 0.13),
    '--focus': dark ? mix(c.ink, c.accent, 0.2) : c.accent,
    '--danger': readable(SIGNALS[mode].danger, [c.paper], 4.5, c.ink),
    '--ok': readable(SIGNALS[mode].ok, [c.paper], 4.5, c.ink),
    '--warn': readable(SIGNALS[mode].warn, [c.paper], 4.5, c.ink),
    '--pin': c.pin,
  }
  for (const [name, hex] of Object.entries(PAPERS)) {
    v[`--c-${name}`] = dark && !KEEP_LIGHT_PAPERS.has(id) ? mix(hex, c.paper, 0.42) : hex
  }
  v['--tint'] = theme.tint[dark ? 1 : 0]
  ;[v['--font-display'], v['--font-ui'], v['--font-body'], v['--font-mono']] = theme.fonts
  ;[v['--r-card'], v['--r-ctrl'], v['--r-chip'], v['--r-window']] = theme.radii
  ;[v['--shadow-card'], v['--shadow-pop']] = SHADOWS[mode]
  v['--motion'] = theme.motion
  for (const [name, hex] of Object.entries(TEXT_COLOURS[mode])) {
    v[`--tc-${name}`] = readable(hex, [c.paper], 4.5, c.ink)
  }
  for (const [name, hex] of Object.entries(HIGHLIGHTS[mode])) v[`--hl-${name}`] = hex
  if (id === 'basic') Object.assign(v, BASIC[mode])
  return v
}

const block = (selector, values, names) =>
  `${selector} {\n${names.map((n) => `  ${n}: ${values[n]};`).join('\n')}\n}`

const out = ['/* Generated by scripts/make-theme-tokens.mjs; edit that script, not this file. */']
// One sheet per theme, src/styles/themes/<id>.css: the opening comment and
// the token rules are written here; everything after MARK is the theme's own
// rules (its decorations), kept as the file holds them. The page imports
// the sheets through src/styles/themes.css; the back end embeds the same
// files at build time.
const MARK = '/* Rules beyond the tokens. */'
const CANONICAL = {
  jotter: 'light', admiral: 'dark', starship: 'dark', terminal: 'dark', blueprint: 'dark', receipt: 'light',
  snapshot: 'light', chalkboard: 'dark', zine: 'light', arcade: 'dark', legalpad: 'light', newsprint: 'light',
  frosted: 'light', torn: 'light', notepad: 'light', glassy: 'light', orbit: 'dark',
}
const NAMES = { legalpad: 'Legal pad', torn: 'Torn paper' }
const displayName = (id) => NAMES[id] ?? id[0].toUpperCase() + id.slice(1)
const look = (v) => `${v['--ink']} ink on ${v['--paper']} paper over a ${v['--ground']} ground, ${v['--accent']} accent`
const sheets = join(web, 'src/styles/themes')
mkdirSync(sheets, { recursive: true })
for (const id of CATALOG) {
  const theme = THEMES[id]
  const light = tokensFor(id, theme, 'light')
  const dark = tokensFor(id, theme, 'dark')
  const base = `[data-theme="${id}"]`
  const lightSelector = LIGHT_UNDER_MODE.has(id) ? `${base},\n${base}[data-mode="light"]` : base
  const darkNames = DARK_STATES_ALL.has(id) ? TOKENS : TOKENS.filter((n) => dark[n] !== light[n])
  const canonical = CANONICAL[id] ? ` Its canonical look is the ${CANONICAL[id]} one.` : ''
  const head = `/* ${displayName(id)}. Light: ${look(light)}. Dark: ${look(dark)}.${canonical} */`
  const path = join(sheets, `${id}.css`)
  const own = existsSync(path) ? (readFileSync(path, 'utf8').split(MARK)[1] ?? '\n') : '\n'
  const text = [head, '', block(lightSelector, light, TOKENS), block(`${base}[data-mode="dark"]`, dark, darkNames), '', MARK].join('\n')
  // Last, the colours a text-on-ground pair of the back end's contrast check
  // finds too faint are moved (lightness only) until every pair passes, so
  // each built-in can be exported and imported as a package.
  // Themes that keep their text colours first deepen their dark notes.
  const deepened = DEEPEN_DARK_NOTES.has(id) ? deepenDarkNotes(id, text + own) : { sheet: text + own, changed: new Map() }
  const { sheet, changed } = nudgeSheet(id, deepened.sheet)
  for (const [where, to] of [...deepened.changed, ...changed]) console.log(`${id} ${where} -> ${to}`)
  // The opening line names the colours the sheet ends up holding, after the nudges.
  const final = (selector) => {
    const at = sheet.indexOf(selector)
    const body = at < 0 ? '' : sheet.slice(sheet.indexOf('{', at), sheet.indexOf('}', at))
    return Object.fromEntries([...body.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]))
  }
  const finalLight = final(base)
  const finalDark = { ...finalLight, ...final(`${base}[data-mode="dark"] {`) }
  const finalHead = `/* ${displayName(id)}. Light: ${look(finalLight)}. Dark: ${look(finalDark)}.${canonical} */`
  writeFileSync(path, sheet.replace(head, finalHead))
}
writeFileSync(join(web, 'src/styles/themes.css'),
  ['/* The 22 built-in themes, one sheet each (written by scripts/make-theme-tokens.mjs). */',
    ...CATALOG.map((id) => `@import "./themes/${id}.css";`)].join('\n') + '\n')
console.log(`wrote ${CATALOG.length} themes`)
