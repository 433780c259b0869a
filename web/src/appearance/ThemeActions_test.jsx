// The theme actions and the theme shelf against a fake shell: a saved edit
// gives its ticket back, the shelf's arrow keys move among its buttons, and
// its pictures are fetched once per mode and theme while it is open.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { applyInstalledThemes } from '../shell/appearance.js'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { ThemeActions } from './ThemeActions.jsx'
import { ThemeShelfDialog } from './ThemeShelfDialog.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const NO_THEMES = { themes: [], skipped: [], added: [] }

let fake
let mount
const answer = callAnswerer(() => fake)
const button = (name) => [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name)
const click = (el) => act(async () => el.click())
const press = (key) => act(async () => {
  document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
})
// What holds the focus: a button by its name, a card by its theme.
const focused = () => {
  const el = document.activeElement
  return el.dataset.shelf ? `card ${el.dataset.shelf}` : el.getAttribute('aria-label') ?? el.textContent
}

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
  applyInstalledThemes(NO_THEMES)
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

// The theme actions with the editor open on a copy of Basic (ticket edit-1).
const openEditor = async () => {
  await act(async () => mount.root.render(<ThemeActions selectedId="basic" selected={null} added={null} shelf mode="light" />))
  await click(button('Edit theme…'))
  const manifest = { schemaVersion: 1, id: 'basic', name: 'Basic', version: '1.0.0', author: { name: 'Quillory' }, tokens: { light: { '--ink': '#111111' }, dark: {} } }
  await answer('theme_edit_begin', { ticket: 'edit-1', manifest, css: '' })
}

describe('the theme editor’s ticket', () => {
  it('is given back once the edit is saved', async () => {
    await openEditor()
    await click(button('Save as new theme'))
    await answer('theme_edit_save', { id: 'basic-copy', name: 'Basic copy', css: '', legacy: false })
    await answer('installed_themes', NO_THEMES)
    expect(document.querySelector('.theme-editor')).toBeNull()
    expect(document.querySelector('p[role="status"]').textContent).toBe('Basic copy is ready. Choose its tile to use it.')
    expect(fake.callsOf('theme_edit_cancel').map((c) => c.args)).toEqual([{ ticket: 'edit-1' }])
  })
})

describe('the theme editor’s fields', () => {
  it('hold a name and an author of up to 120 characters and a folder name of up to 40', async () => {
    await openEditor()
    const input = (label) => [...document.querySelectorAll('.theme-editor-metadata label')]
      .find((l) => l.firstChild.textContent === label).querySelector('input')
    const type = (el, value) => act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value)
      el.dispatchEvent(new Event('input', { bubbles: true }))
    })
    // Counted in code points: 100 emoji are 200 UTF-16 units.
    for (const label of ['Name', 'Author']) {
      expect(input(label).maxLength === -1 || input(label).maxLength >= 240).toBe(true)
      await type(input(label), '😀'.repeat(121))
      expect([...input(label).value]).toHaveLength(120)
    }
    await type(input('Folder name'), 'a'.repeat(41))
    expect(input('Folder name').value).toBe('a'.repeat(40))
  })
})

describe('the theme shelf', () => {
  const ENTRIES = [
    { id: 'arcade', name: 'Arcade', feel: 'Pixels', bytes: 0, catalog: true, state: 'available' },
    { id: 'basic', name: 'Basic', feel: 'Plain', bytes: 0, catalog: true, state: 'builtIn' },
    { id: 'sea-ink', name: 'Sea ink', feel: 'Blue', bytes: 2048, catalog: false, state: 'installed' },
    { id: 'sea-glass', name: 'Sea glass', feel: 'Green', bytes: 4096, catalog: false, state: 'available' },
  ]
  const open = async (mode = 'light') => {
    await act(async () => mount.root.render(<ThemeShelfDialog mode={mode} onClose={() => {}} onCollision={() => {}} />))
    await answer('theme_shelf_list', ENTRIES)
  }
  const thumbs = () => fake.callsOf('theme_shelf_thumb').map((c) => `${c.args.mode} ${c.args.id}`)

  it('moves the focus among the buttons with the arrows, a focused card just before its own, wrapping', async () => {
    await open()
    button('Get Arcade').focus()
    await press('ArrowRight')
    expect(focused()).toBe('Reinstall Sea ink')
    await press('ArrowDown')
    expect(focused()).toBe('Install Sea glass')
    await press('ArrowRight')
    expect(focused()).toBe('Get Arcade')
    await press('End')
    expect(focused()).toBe('Install Sea glass')
    await press('Home')
    expect(focused()).toBe('Get Arcade')
    // A card with the focus (as after taking its theme) comes just before its
    // own button; one without buttons keeps its place in the order.
    const fromCard = async (id, key) => {
      await act(async () => document.querySelector(`[data-shelf="${id}"]`).focus())
      await press(key)
      return focused()
    }
    expect(await fromCard('sea-ink', 'ArrowLeft')).toBe('Get Arcade')
    expect(await fromCard('sea-ink', 'ArrowRight')).toBe('Reinstall Sea ink')
    expect(await fromCard('basic', 'ArrowUp')).toBe('Get Arcade')
    expect(await fromCard('basic', 'ArrowDown')).toBe('Reinstall Sea ink')
  })

  it('fetches each picture once per mode and theme, not again after a Get', async () => {
    await open()
    await answer('theme_shelf_thumb', () => [1, 2, 3])
    expect(thumbs()).toEqual(['light arcade', 'light basic', 'light sea-ink', 'light sea-glass'])
    expect(document.querySelectorAll('.shelf-card img')).toHaveLength(4)
    await click(button('Get Arcade'))
    await answer('theme_shelf_add', null)
    await answer('installed_themes', NO_THEMES)
    expect(document.querySelector('[data-shelf="arcade"] .shelf-foot').textContent).toBe('Added')
    expect(thumbs()).toHaveLength(4)
    expect(document.querySelectorAll('.shelf-card img')).toHaveLength(4)
    await act(async () => mount.root.render(<ThemeShelfDialog mode="dark" onClose={() => {}} onCollision={() => {}} />))
    await answer('theme_shelf_thumb', () => [4, 5, 6])
    expect(thumbs().slice(4)).toEqual(['dark arcade', 'dark basic', 'dark sea-ink', 'dark sea-glass'])
  })
})
