// Copying a note in each form from the card: what is sent, what lands on the
// clipboard, the notice, and the refusals that leave the menu open.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { CopyButton, RICH_TEXT_UNAVAILABLE } from './CopyFormatMenu.jsx'

const PALETTE = Array(128).fill('#123456')
vi.mock('../settings/export_palette.js', () => ({ readExportPalette: () => PALETTE }))

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const readText = (blob) => new Promise((resolve) => {
  const reader = new FileReader()
  reader.onload = () => resolve(reader.result)
  reader.readAsText(blob)
})
const FORMATS = { plain: 'Plan the trip', markdown: '**Plan** the trip', ai: 'Plan the trip', html: '<p>Plan the trip</p>' }

describe('copying a note in a chosen form', () => {
  let fake
  let mount
  let frame
  let host
  let written
  const answer = callAnswerer(() => fake)
  const item = (name) => [...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === name)
  const click = (el) => act(async () => el.click())

  const richClipboard = (on) => {
    written = []
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: on ? { write: async (items) => { written.push(...items) }, writeText: async () => {} } : { writeText: async () => {} },
    })
    if (on) {
      globalThis.ClipboardItem = class { constructor(parts) { this.parts = parts } }
    } else {
      delete globalThis.ClipboardItem
    }
  }
  const openFoot = async () => {
    await act(async () => mount.root.render(<CopyButton noteId="n1" host={host} />))
    await click(frame.querySelector('button'))
  }

  beforeEach(() => {
    fake = installFakeShell()
    frame = document.createElement('div')
    frame.className = 'window'
    document.body.append(frame)
    mount = mountRoot()
    frame.append(mount.container)
    host = { copy: vi.fn(async () => {}), stackName: () => 'Work' }
    richClipboard(true)
  })
  afterEach(async () => {
    await mount.unmount()
    frame.remove()
    fake.remove()
    delete globalThis.ClipboardItem
  })

  it.each([
    ['Plain text', [FORMATS.plain, 'Copied.']],
    ['Markdown', [FORMATS.markdown, 'Copied.']],
    ['Copy for AI', ['From my Quillory stack "Work", the note "Plan the trip":\n\nPlan the trip', 'Copied for AI.']],
  ])('%s goes through the host with its notice, built without a palette', async (label, copied) => {
    await openFoot()
    const button = frame.querySelector('button')
    expect(button.getAttribute('aria-expanded')).toBe('true')
    expect([...document.querySelectorAll('[role=menuitem]')].map((b) => [b.textContent, b.title])).toEqual([
      ['Plain text', 'Copy Plain text'], ['Markdown', 'Copy Markdown'], ['Copy for AI', 'Copy for AI'], ['Rich text', 'Copy Rich text'],
    ])
    expect(document.activeElement).toBe(item('Plain text'))
    await click(item(label))
    expect(document.querySelector('[role=status]').textContent).toBe('Copying…')
    expect(item(label).disabled).toBe(true)
    await answer('copy_note_formats', FORMATS)
    expect(fake.callsOf('copy_note_formats').map((c) => c.args)).toEqual([{ noteId: 'n1', palette: null }])
    expect(host.copy.mock.calls).toEqual([copied])
    expect(document.querySelector('[role=menu]')).toBeNull()
    expect(button.getAttribute('aria-expanded')).toBe('false')
    expect(document.activeElement).toBe(button)
  })

  it('writes rich text as HTML beside its plain form, painted with the theme, before the answer comes', async () => {
    await openFoot()
    await click(item('Rich text'))
    expect(fake.callsOf('copy_note_formats').map((c) => c.args)).toEqual([{ noteId: 'n1', palette: PALETTE }])
    expect(written).toHaveLength(1)
    expect(Object.keys(written[0].parts)).toEqual(['text/html', 'text/plain'])
    await answer('copy_note_formats', FORMATS)
    const [html, plain] = await Promise.all(Object.values(written[0].parts).map(async (part) => readText(await part)))
    expect([html, plain]).toEqual([FORMATS.html, FORMATS.plain])
    expect(host.copy).not.toHaveBeenCalled()
    expect(document.querySelector('[role=menu]')).toBeNull()
  })

  it('says so without a rich clipboard, and copies nothing in its place', async () => {
    richClipboard(false)
    await openFoot()
    await click(item('Rich text'))
    expect(document.querySelector('[role=alert]').textContent).toBe(RICH_TEXT_UNAVAILABLE)
    expect(fake.callsOf('copy_note_formats')).toHaveLength(0)
    expect(host.copy).not.toHaveBeenCalled()
    expect(item('Rich text').disabled).toBe(false)
  })

  it('shows the back end’s refusal and stays open', async () => {
    await openFoot()
    await click(item('Markdown'))
    await answer('copy_note_formats', new Error('vault_locked', { cause: { code: 'vault_locked', message: 'The Vault is locked.', path: null } }))
    expect(document.querySelector('[role=alert]').textContent).toBe('The Vault is locked.')
    expect(host.copy).not.toHaveBeenCalled()
    expect(document.querySelector('[role=menu]')).not.toBeNull()
  })
})
