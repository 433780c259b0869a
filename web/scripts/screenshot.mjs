// Dev tool: serves web/dist under the page's content security policy (with
// the script hashes the shell adds), opens it in Debian's chromium with a
// stub shell bridge, and writes screenshots to web/screenshots/. Any console
// error, page error or policy violation makes it exit non-zero.
//   npm run build && node scripts/screenshot.mjs
import { createHash } from 'node:crypto'
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { dirname, extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const web = join(dirname(fileURLToPath(import.meta.url)), '..')
const dist = join(web, 'dist')
const out = join(web, 'screenshots')

const POLICY = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
  + "font-src 'self' data: http://theme.localhost; img-src 'self' data: blob: http://attachment.localhost "
  + "http://theme.localhost; connect-src 'self' ipc: http://ipc.localhost http://theme.localhost; "
  + "object-src 'none'; frame-src 'none'"

const sha256 = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`

// The document's policy as the shell sends it: script-src gains every module
// script's hash and the hash of the inline pre-paint script.
function documentPolicy(html) {
  const modules = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js'))
    .map((f) => sha256(readFileSync(join(dist, 'assets', f))))
  const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => sha256(m[1]))
  return POLICY.replace("script-src 'self'", ["script-src 'self'", ...modules, ...inline].join(' '))
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.woff2': 'font/woff2', '.woff': 'font/woff' }

function serve() {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    // Like the shell: a path that names no file gets the entry document.
    let file = normalize(join(dist, path))
    if (!file.startsWith(dist + '/') || !existsSync(file) || !statSync(file).isFile()) {
      file = join(dist, 'index.html')
    }
    const body = readFileSync(file)
    const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }
    if (file.endsWith('.html')) headers['Content-Security-Policy'] = documentPolicy(body.toString())
    res.writeHead(200, headers).end(body)
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

// The stub bridge, installed before any page script as the shell does.
function stubShell({ label, answers }) {
  const refusals = {}
  window.__QUILLORY_SHELL__ = Object.freeze({
    label,
    invoke: (command) => (command in answers
      ? (answers[command].ok ? Promise.resolve(answers[command].value) : Promise.reject(answers[command].error))
      : Promise.reject(`Command ${command} not allowed by ACL`)),
    listen: (event) => (refusals[event] ? Promise.reject(refusals[event]) : Promise.resolve(async () => {})),
    convertFileSrc: (path, scheme = 'asset') => `http://${scheme}.localhost/${encodeURIComponent(path)}`,
    deliver: () => {},
  })
}

// What the main window's capture box reads at start.
const CAPTURE_READS = {
  general_settings: { ok: true, value: { enterPops: false } },
  appearance_settings: { ok: true, value: { theme: 'basic', mode: 'system', themePerStack: false, density: 'comfortable', motion: true, defaultPaper: null } },
  detection_settings: { ok: true, value: {} },
  editor_preferences: { ok: true, value: { fontFace: '', fontSize: 15, hiddenTools: [], spellCheck: true, smartTypography: true } },
  capture_detect: { ok: true, value: { kind: 'todo', tags: ['home', 'errands'], suggestVault: false } },
}

// What the open main window reads: one stack with three notes.
const NOW = Date.now()
const ROWS = [['n1', 'blue', false], ['n2', 'yellow', true], ['n3', null, false]]
  .map(([id, color, pinned], i) => ({ id, createdAt: new Date(NOW - i * 3600000).toISOString(), pinned, kind: 'note', color }))
const TEXTS = { n1: 'Read later: the harbour walk', n2: 'Call the plumber before Friday', n3: 'git commit --amend --no-edit' }
const MAIN_READS = {
  ...CAPTURE_READS,
  store_status: { ok: true, value: { state: 'open' } },
  stack_list: { ok: true, value: [{ id: 's1', name: 'Notes', color: 'yellow', theme: null, sort: 0, view: 'stream', filters: null, claude: false, archivedAt: null }] },
  general_settings: { ok: true, value: { enterPops: false, currentStack: 's1', notices: 'manual' } },
  smart_stack_list: { ok: true, value: [] },
  vault_status: { ok: true, value: { state: 'locked' } },
  tag_list: { ok: true, value: [] },
  stream_index: { ok: true, value: { rows: ROWS, filteredCount: 3, stackCount: 3 } },
  notes_by_ids: { ok: true, value: ROWS.map((r) => ({ ...r, stackId: 's1', tags: [], body: { html: `<p>${TEXTS[r.id]}</p>`, plainText: TEXTS[r.id], expected: [] } })) },
}

const SHOTS = [
  { name: 'main', query: '', shell: { label: 'main', answers: { ...MAIN_READS } } },
  { name: 'main-dark', query: '', dark: true,
    shell: { label: 'main', answers: { ...MAIN_READS } } },
  { name: 'main-typed', query: '',
    typing: ['## Saturday', 'key:Enter', '[ ] buy "milk" -- and bread...', 'key:Enter', 'call the **plumber**', 'key:Enter', 'key:Enter',
      '1. first', 'key:Enter', 'second', 'key:Enter', 'key:Enter', '---', 'key:Enter', 'see https://example.com/plan '],
    shell: { label: 'main', answers: { ...MAIN_READS } } },
  { name: 'main-failed', query: '', shell: { label: 'main', answers: { store_status: { ok: true,
    value: { state: 'failed', code: 'db', message: 'The notes file is damaged.', path: '/home/me/.local/share/Quillory/quillory.db' } } } } },
  { name: 'main-no-shell', query: '' },
  { name: 'pop', query: '?w=pop', size: { width: 420, height: 180 }, shell: { label: 'pop', answers: {} } },
  { name: 'main-sticky', query: '', mirror: { theme: 'sticky', mode: 'light', view: 'stream' },
    shell: { label: 'main', answers: { ...MAIN_READS,
      appearance_settings: { ok: true, value: { ...CAPTURE_READS.appearance_settings.value, theme: 'sticky' } } } } },
]

const server = await serve()
const origin = `http://127.0.0.1:${server.address().port}`
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
})
mkdirSync(out, { recursive: true })
const problems = []
try {
  for (const shot of SHOTS) {
    const context = await browser.newContext({
      viewport: shot.size ?? { width: 1180, height: 760 },
      colorScheme: shot.dark ? 'dark' : 'light',
    })
    const page = await context.newPage()
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`${shot.name}: ${m.text()}`) })
    page.on('pageerror', (e) => problems.push(`${shot.name}: ${e.message}`))
    if (shot.shell) await page.addInitScript(stubShell, shot.shell)
    if (shot.mirror) {
      await page.addInitScript((m) => localStorage.setItem('quillory.appearance', JSON.stringify(m)), shot.mirror)
    }
    await page.goto(`${origin}/index.html${shot.query}`)
    await page.waitForSelector('#root > *')
    await page.evaluate(() => document.fonts.ready)
    if (shot.typing) {
      await page.click('#captureField')
      for (const part of shot.typing) {
        if (part.startsWith('key:')) await page.keyboard.press(part.slice(4))
        else await page.keyboard.type(part)
      }
      await page.waitForTimeout(400)
    }
    const body = await page.evaluate(() => Object.fromEntries(
      [...document.body.attributes].map((a) => [a.name, a.value])))
    await page.screenshot({ path: join(out, `${shot.name}.png`) })
    console.log(`${shot.name}.png`, JSON.stringify(body))
    await context.close()
  }
} finally {
  await browser.close()
  server.close()
}
if (problems.length) {
  console.error(problems.join('\n'))
  process.exit(1)
}
