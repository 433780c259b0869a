import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, describe, expect, it } from 'vitest'
import App from './MainWindow.jsx'
import { installFakeShell } from '../test/fake_shell.js'
import { NEEDS_STORE } from '../capture/quick_capture.js'
import { callAnswerer } from '../test/answers.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

async function renderApp() {
  const container = document.createElement('div')
  document.body.append(container)
  const root = createRoot(container)
  await act(async () => root.render(<App />))
  return { container, unmount: () => act(async () => { root.unmount(); container.remove() }) }
}

const flush = () => act(async () => { await new Promise((r) => setTimeout(r, 0)) })

describe('the main window’s top level', () => {
  let fake
  let view
  afterEach(async () => {
    await view?.unmount()
    fake?.remove()
    fake = undefined
    delete window.__QUILLORY_APPEARANCE__
  })

  it('shows the skeleton and “Opening your notes…” while the store opens', async () => {
    fake = installFakeShell()
    view = await renderApp()
    expect(fake.callsOf('store_status')).toHaveLength(1)
    expect(view.container.querySelector('#stage').getAttribute('aria-busy')).toBe('true')
    expect(view.container.querySelector('.statusbar').textContent).toBe('Opening your notes…')
    expect(view.container.querySelector('[role=alert]')).toBe(null)
  })

  it.each([
    ['a failure with the lead', { code: 'db', message: 'The file is damaged.', path: '/x/notes.db' }, 'Your notes didn’t open. The file is damaged./x/notes.db', 'Retry'],
    ['no_store without the lead', { code: 'no_store', message: 'Quillory could not open your notes.', path: null }, 'Quillory could not open your notes.', 'Retry'],
    ['a restore that did not roll back', { code: 'restore_not_rolled_back', message: 'The restore stopped.', path: null },
      'The restore stopped.Open it anyway opens the notes file as it is now, which may be only part of a snapshot.', 'Open it anyway'],
  ])('shows %s and retries with store_retry', async (_, failure, text, button) => {
    fake = installFakeShell()
    view = await renderApp()
    await act(async () => fake.callsOf('store_status')[0].resolve({ state: 'failed', ...failure }))
    const banner = view.container.querySelector('.store-failure')
    expect(banner.querySelector('.grow').textContent).toBe(text)
    const retry = banner.querySelector('button')
    expect(retry.textContent).toBe(button)
    await act(async () => retry.click())
    await act(async () => retry.click())
    expect(fake.callsOf('store_retry')).toHaveLength(1)
    await act(async () => fake.callsOf('store_retry')[0].resolve({ state: 'failed', ...failure }))
    expect(view.container.textContent).toContain('Tried again just now. Same problem.')
  })

  it('keeps the capture box’s Vault chip on the failure screen, and says why a sealed pop waits', async () => {
    fake = installFakeShell()
    view = await renderApp()
    await act(async () => fake.callsOf('store_status')[0].resolve({ state: 'failed', code: 'db', message: 'The file is damaged.', path: null }))
    await flush()
    const chip = view.container.querySelector('#captureVault')
    expect(chip?.textContent).toBe('Vault')
    const editor = view.container.querySelector('#captureField').editor
    await act(async () => { editor.commands.insertContent('Gate code 4711') })
    await act(async () => chip.click())
    expect(chip.getAttribute('aria-pressed')).toBe('true')
    await act(async () => view.container.querySelector('#btnPop').click())
    await flush()
    expect(view.container.querySelector('.capture [role=alert]').textContent).toBe(NEEDS_STORE)
    expect(editor.getText()).toBe('Gate code 4711')
    expect(fake.callsOf('note_create_vaulted')).toHaveLength(0)
  })

  it('says on the failure screen how many popped notes wait for the store', async () => {
    fake = installFakeShell()
    view = await renderApp()
    await act(async () => fake.callsOf('store_status')[0].resolve({ state: 'failed', code: 'db', message: 'The file is damaged.', path: null }))
    await flush()
    const banner = () => view.container.querySelector('.store-failure').textContent
    expect(banner()).not.toContain('waiting in this window')
    const editor = view.container.querySelector('#captureField').editor
    for (const [text, said] of [
      ['Call Ana', 'One note is waiting in this window. It goes in when your notes open again; closing Quillory loses it.'],
      ['Buy milk', '2 notes are waiting in this window. They go in when your notes open again; closing Quillory loses them.'],
    ]) {
      await act(async () => { editor.commands.setContent(`<p>${text}</p>`) })
      await act(async () => view.container.querySelector('#btnPop').click())
      await flush()
      await flush()
      expect(banner()).toContain(said)
    }
  })

  it('quits on Ctrl+Q, whether the notes opened or not, and on nothing like it', async () => {
    fake = installFakeShell()
    view = await renderApp()
    const press = (init) => act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })))
    for (const near of [{ key: 'q' }, { key: 'q', ctrlKey: true, shiftKey: true }, { key: 'q', ctrlKey: true, altKey: true }, { key: 'q', ctrlKey: true, repeat: true }]) await press(near)
    expect(fake.callsOf('app_quit')).toHaveLength(0)
    await press({ key: 'q', ctrlKey: true })
    expect(fake.callsOf('app_quit').map((c) => c.args)).toEqual([{}])
    await act(async () => fake.callsOf('store_status')[0].resolve({ state: 'failed', code: 'db', message: 'The file is damaged.', path: null }))
    await press({ key: 'Q', ctrlKey: true })
    expect(fake.callsOf('app_quit')).toHaveLength(2)
  })

  it('mounts the window once the store is open and asks for its stacks', async () => {
    fake = installFakeShell()
    view = await renderApp()
    await act(async () => fake.callsOf('store_status')[0].resolve({ state: 'open' }))
    await flush()
    expect(fake.callsOf('stack_list').map((c) => c.args)).toEqual([{ includeArchived: false }])
    expect(fake.callsOf('general_settings')).toHaveLength(1)
  })

  it('wears the first paint’s theme until the current stack’s theme is known', async () => {
    window.__QUILLORY_APPEARANCE__ = Object.freeze({ theme: 'jotter', mode: 'light' })
    fake = installFakeShell()
    const answer = callAnswerer(() => fake)
    view = await renderApp()
    await answer('store_status', { state: 'open' })
    await answer('appearance_settings', { theme: 'admiral', mode: 'light', themePerStack: true, density: 'comfortable', motion: true, defaultPaper: null })
    expect(document.body.getAttribute('data-theme')).toBe('jotter')
    await answer('stack_list', [{ id: 's1', name: 'One', color: null, theme: 'bubble', sort: 0, view: 'stream', filters: null, claude: false, archivedAt: null }])
    expect(document.body.getAttribute('data-theme')).toBe('jotter')
    await answer('general_settings', { currentStack: 's1', notices: 'manual' })
    expect(document.body.getAttribute('data-theme')).toBe('bubble')
  })
})
