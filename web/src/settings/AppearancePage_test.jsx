// The Appearance page and its theme picker against a fake shell: the
// filter and its keys, moving between tiles, picking, and the default paper.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { readPaperPick } from '../capture/paper.js'
import { applyInstalledThemes } from '../shell/appearance.js'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { AppearancePage } from './AppearancePage.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const SETTINGS = { theme: 'jotter', mode: 'light', themePerStack: false, density: 'comfortable', motion: true, defaultPaper: 'blue' }

let fake
let mount
const answer = callAnswerer(() => fake)
const $ = (sel) => document.querySelector(sel)
const byLabel = (label) => $(`[aria-label="${label}"]`)
const tileIds = () => [...document.querySelectorAll('[data-pick]')].map((el) => el.dataset.pick)
const press = (target, key) => act(async () => {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
})
const click = (el) => act(async () => el.click())
const type = (input, value) => act(async () => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value)
  input.dispatchEvent(new Event('input', { bubbles: true }))
})

async function open(settings = SETTINGS) {
  await act(async () => mount.root.render(<AppearancePage />))
  await answer('appearance_settings', settings)
  await answer('theme_shelf_enabled', true)
}

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
  localStorage.clear()
  applyInstalledThemes({ themes: [], skipped: [], added: [] })
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

describe('the theme picker', () => {
  it('sends typing on a tile to the filter, and Escape clears it before it closes anything', async () => {
    await open()
    let closed = 0
    const onWindowKey = (e) => { if (e.key === 'Escape' && !e.defaultPrevented) closed++ }
    window.addEventListener('keydown', onWindowKey)
    try {
      expect($('.picker-empty').textContent).toContain('Nothing here yet.')
      const chosen = $('[data-pick="jotter"]')
      expect(chosen.tabIndex).toBe(0)
      chosen.focus()
      await press(chosen, 'a')
      const field = byLabel('Filter themes')
      expect(document.activeElement).toBe(field)
      expect(field.value).toBe('a')
      await type(field, ' AD ')
      expect(tileIds()).toEqual(['admiral'])
      expect($('.picker-count').textContent).toBe('1 of 5 themes')
      expect($('.picker-empty')).toBeNull()
      await press(field, 'Escape')
      expect(field.value).toBe('')
      expect(tileIds()).toHaveLength(5)
      expect(closed).toBe(0)
      await press(field, 'Escape')
      expect(closed).toBe(1)
    } finally {
      window.removeEventListener('keydown', onWindowKey)
    }
  })

  it('moves between tiles with the arrows, wrapping, and picks with Enter', async () => {
    applyInstalledThemes({ themes: [{ id: 'mine', name: 'Mine', css: '[data-theme="mine"]{--ink:#000}', legacy: true }], skipped: [], added: ['orbit'] })
    await open()
    expect(tileIds()).toEqual(['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'orbit', 'mine'])
    const first = $('[data-pick="basic"]')
    first.focus()
    await press(first, 'ArrowLeft')
    expect(document.activeElement.dataset.pick).toBe('mine')
    await press(document.activeElement, 'ArrowDown')
    await press(document.activeElement, 'End')
    await press(document.activeElement, 'ArrowRight')
    expect(document.activeElement.dataset.pick).toBe('basic')
    await press($('[data-pick="orbit"]'), 'Enter')
    expect(fake.callsOf('set_appearance_settings')[0].args).toEqual({ patch: { theme: 'orbit' } })
    expect($('[data-pick="orbit"]').getAttribute('aria-checked')).toBe('true')
  })

  it('with the chosen theme gone, checks no tile and makes the first the tab stop', async () => {
    await open({ ...SETTINGS, theme: 'removed-one' })
    expect(document.querySelectorAll('[data-pick][aria-checked="true"]')).toHaveLength(0)
    expect([...document.querySelectorAll('[data-pick]')].filter((el) => el.tabIndex === 0).map((el) => el.dataset.pick)).toEqual(['basic'])
  })
})

describe('the row under the picker', () => {
  it('starts with Reload themes, then the theme actions', async () => {
    await open()
    const row = [...$('.theme-actions').querySelectorAll('button')].map((b) => b.textContent)
    expect(row).toEqual(['Reload themes', 'Edit theme…', 'Export theme…', 'Import theme…', 'Import theme folder…', 'Get more themes…'])
  })
})

describe('the default paper colour', () => {
  it.each([
    ['Random', { op: 'clear' }, true],
    ['No color', { op: 'clear' }, false],
    ['Pink', { op: 'set', value: 'pink' }, false],
  ])('%s saves %j and sets randomDefault to %s', async (name, patch, randomDefault) => {
    localStorage.setItem('quillory.paperPick', JSON.stringify({ method: 'cycle', randomDefault: !randomDefault }))
    await open()
    const dots = byLabel('Default paper color')
    await click(dots.querySelector(`[aria-label="${name}"]`))
    expect(fake.callsOf('set_appearance_settings')[0].args).toEqual({ patch: { defaultPaper: patch } })
    await answer('set_appearance_settings', { ...SETTINGS, defaultPaper: patch.value ?? null })
    expect(readPaperPick()).toMatchObject({ method: 'cycle', randomDefault })
  })
})
