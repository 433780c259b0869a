import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import App from '../windows/MainWindow.jsx'
import { openImport } from '../capture/quick_capture.js'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message) => new Error(code, { cause: { code, message } })
const stack = (id, name) => ({ id, name, color: null, theme: null, sort: 0, view: 'stream', filters: null, claude: false, archivedAt: null })

describe('the main window’s content', () => {
  let fake
  let root
  let container
  let answer
  const open = async (stacks) => {
    await answer('store_status', { state: 'open' })
    await answer('stack_list', stacks)
    await answer('general_settings', { currentStack: stacks[0]?.id ?? null, notices: 'manual' })
    await answer('smart_stack_list', [])
    await answer('vault_status', { state: 'notSetUp' })
  }
  const text = () => container.textContent
  const button = (name) => [...container.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name)

  beforeEach(async () => {
    answer = callAnswerer(() => fake)
    fake = installFakeShell()
    container = document.createElement('div')
    document.body.append(container)
    root = createRoot(container)
    await act(async () => root.render(<App />))
  })
  afterEach(async () => {
    await act(async () => root.unmount())
    container.remove()
    document.body.innerHTML = ''
    fake.remove()
  })

  it('listens to the native stack menu once across stack changes, and acts on the newest stacks', async () => {
    const real = fake.shell
    let menuListens = 0
    window.__QUILLORY_SHELL__ = {
      ...real,
      listen: (event, handler) => {
        if (event === 'stack-menu') menuListens++
        return real.listen(event, handler)
      },
    }
    await open([stack('s1', 'One'), stack('s2', 'Two')])
    const listened = menuListens
    expect(fake.listenerCount('stack-menu')).toBe(listened)
    await act(async () => document.getElementById('stack-tab-s2').click())
    await answer('set_general_settings', { settings: { currentStack: 's2', notices: 'manual' } })
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list', [stack('s1', 'One'), stack('s2', 'Two'), stack('s3', 'Three')])
    expect(menuListens).toBe(listened)
    await act(async () => fake.emit('stack-menu', { stackId: 's3', action: 'claude-on' }))
    expect(fake.callsOf('stack_update').map((c) => c.args)).toEqual([{ id: 's3', patch: { claude: true } }])
    await act(async () => fake.emit('stack-menu', { stackId: 's3', action: 'archive' }))
    expect(document.querySelector('[role=dialog]')?.textContent).toContain('Three')
  })

  it('opens the settings at Import & export with the stack whose tab menu asked, each time it asks, and keeps it across sections', async () => {
    await open([stack('s1', 'One'), stack('s2', 'Two'), stack('s3', 'Three')])
    const listed = [stack('s1', 'One'), stack('s2', 'Two'), stack('s3', 'Three')]
    const chosen = (label) => container.querySelector(`[aria-label="${label}"]`)?.value
    for (const id of ['s2', 's3']) {
      await act(async () => fake.emit('stack-menu', { stackId: id, action: 'export' }))
      await settle()
      await answer('stack_list', listed)
      expect(container.querySelector('.snav [aria-current=page]')?.textContent).toBe('Import & export')
      expect([chosen('Stack to export'), chosen('Stack for rich export')]).toEqual([id, id])
    }
    const section = (name) => [...container.querySelectorAll('.snav button')].find((b) => b.textContent === name)
    await act(async () => section('General').click())
    await act(async () => section('Import & export').click())
    await answer('stack_list', listed)
    expect([chosen('Stack to export'), chosen('Stack for rich export')]).toEqual(['s3', 's3'])
  })

  it('refuses to archive the only open stack without asking the back end', async () => {
    await open([stack('s1', 'Only')])
    await act(async () => document.getElementById('stack-tab-s1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })))
    await act(async () => document.querySelector('[role=dialog] button[type=submit]').click())
    expect(text()).toContain('Only is your only open stack, so it stays. Make another one first.')
    expect(fake.callsOf('stack_archive')).toHaveLength(0)
  })

  it('takes “Archived Two.” away once Two is open again from elsewhere', async () => {
    await open([stack('s1', 'One'), stack('s2', 'Two')])
    await act(async () => document.getElementById('stack-tab-s2').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })))
    await act(async () => document.querySelector('[role=dialog] button[type=submit]').click())
    await answer('stack_archive', null)
    expect(text()).toContain('Archived Two.')
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list', [stack('s1', 'One')])
    expect(text()).toContain('Archived Two.')
    // Brought back from Settings > Stacks: the notice and its Undo have nothing left to do.
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list', [stack('s1', 'One'), stack('s2', 'Two')])
    expect(text()).not.toContain('Archived Two.')
    expect([...container.querySelectorAll('.notice button')].map((b) => b.textContent)).not.toContain('Undo')
  })

  it('archives from Settings > Stacks without a question, with its Undo on the page', async () => {
    const showStacks = async (stacks) => {
      await act(async () => fake.emit('stack-menu', { stackId: stacks[0].id, action: 'settings' }))
      await answer('stack_list_with_counts', stacks.map((s) => ({ stack: s, count: 0 })))
      await answer('appearance_settings', { themePerStack: true })
    }
    await open([stack('s1', 'One'), stack('s2', 'Two')])
    await showStacks([stack('s1', 'One'), stack('s2', 'Two')])
    await act(async () => button('Archive Two').click())
    expect(document.querySelector('[role=dialog]')).toBeNull()
    expect(fake.callsOf('stack_archive').map((c) => c.args)).toEqual([{ id: 's2' }])
    await answer('stack_archive', null)
    const line = () => container.querySelector('.spanel')?.textContent ?? ''
    expect(line()).toContain('Archived Two.')
    await act(async () => [...container.querySelectorAll('.spanel button')].find((b) => b.textContent === 'Undo').click())
    expect(fake.callsOf('stack_unarchive').map((c) => c.args)).toEqual([{ id: 's2' }])
    await answer('stack_unarchive', refusal('io', 'The disk is gone.'))
    expect(line()).toContain('Couldn’t bring back Two. The disk is gone.')
  })

  it('keeps the only open stack when Settings > Stacks archives it', async () => {
    await open([stack('s1', 'Only')])
    await act(async () => fake.emit('stack-menu', { stackId: 's1', action: 'settings' }))
    await answer('stack_list_with_counts', [{ stack: stack('s1', 'Only'), count: 0 }])
    await answer('appearance_settings', { themePerStack: true })
    await act(async () => button('Archive Only').click())
    expect(container.querySelector('.spanel').textContent).toContain('Only is your only open stack, so it stays. Make another one first.')
    expect(fake.callsOf('stack_archive')).toHaveLength(0)
  })

  it('opens the settings at Keys on "?" or F1 outside text, and on F1 alone from a text field', async () => {
    await open([stack('s1', 'One')])
    const press = (target, key) => act(async () => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })))
    const field = document.createElement('textarea')
    container.append(field)
    await press(field, '?')
    expect(container.querySelector('.snav')).toBeNull()
    await press(field, 'F1')
    await settle()
    expect(container.querySelector('.snav [aria-current=page]')?.textContent).toBe('Keys')
    for (const key of ['?', 'F1']) {
      await press(document.body, key)
      await settle()
      expect(container.querySelector('.snav [aria-current=page]')?.textContent).toBe('Keys')
    }
  })

  it('counts only the latest of two quick switches, saved in turn, and shows the store’s stack after a failure', async () => {
    await open([stack('s1', 'One'), stack('s2', 'Two'), stack('s3', 'Three')])
    await act(async () => document.getElementById('stack-tab-s2').click())
    await act(async () => document.getElementById('stack-tab-s3').click())
    const [first, early] = fake.callsOf('set_general_settings')
    expect(early).toBeUndefined()  // the back end could store the two in either order
    await act(async () => first.reject({ code: 'db', message: 'Disk full.', path: null }))
    expect(text()).not.toContain('Couldn')
    expect(document.querySelector('.tab.is-active').textContent).toContain('Three')
    const second = fake.callsOf('set_general_settings')[1]
    expect(second.args).toEqual({ patch: { currentStack: { op: 'set', value: 's3' } } })
    await act(async () => second.reject({ code: 'db', message: 'Disk full.', path: null }))
    expect(text()).toContain("Couldn't open Three. Disk full.")
    expect(document.querySelector('.tab.is-active').textContent).toContain('One')
  })

  it('pops the search text as one escaped paragraph into the current stack', async () => {
    await open([stack('s1', 'One')])
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true })))
    const field = document.querySelector('[role=combobox]')
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ' a < b & c ')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true })))
    const [pop] = fake.callsOf('note_create')
    expect(pop.args).toEqual({
      stackId: 's1',
      new: { html: '<p>a &lt; b &amp; c</p>', color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
    })
    await act(async () => pop.resolve({}))
    await settle()
    expect(document.querySelector('[aria-label="Search everything"]')).toBe(null)
  })

  it('brings back an archived stack before opening a search hit in it', async () => {
    await open([stack('s1', 'One')])
    await act(async () => button('Search everything (Ctrl+K)').click())
    const field = document.querySelector('[role=combobox]')
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'old')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => new Promise((r) => setTimeout(r, 220)))
    await answer('search', { hits: [{ noteId: 'n1', stackId: 's9', stackArchived: true, kind: 'note', createdAt: '2026-01-01T00:00:00.000Z', vaulted: false, label: null, snippet: '<mark>old</mark>' }], unknownTags: [] })
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })))
    expect(fake.callsOf('stack_unarchive').map((c) => c.args)).toEqual([{ id: 's9' }])
    await answer('stack_unarchive', { ...stack('s9', 'Old'), sort: 5 })
    expect(fake.callsOf('set_general_settings').at(-1).args.patch.currentStack.value).toBe('s9')
    expect(document.getElementById('stack-tab-s9')).not.toBe(null)
  })

  it('saves a smart stack’s choices one after another, and only the latest answer replaces the list', async () => {
    const soon = { id: 'm1', name: 'Soon', filter: 'todo', period: 'week', sort: 'newest', tag: null, view: 'stream' }
    await answer('store_status', { state: 'open' })
    await answer('stack_list', [stack('s1', 'One')])
    await answer('general_settings', { currentStack: 's1', notices: 'manual' })
    await answer('smart_stack_list', [soon])
    await answer('vault_status', { state: 'notSetUp' })
    await act(async () => document.getElementById('stack-tab-m1').click())
    await settle()
    await act(async () => button('Grid view').click())
    await act(async () => button('Stream view').click())
    const saves = () => fake.callsOf('smart_stack_save')
    expect(saves()).toHaveLength(1)
    await act(async () => saves()[0].resolve({ ...soon, view: 'grid' }))
    // What the back end holds between the two saves never shows.
    await answer('smart_stack_list', [{ ...soon, view: 'grid' }])
    expect(saves().map((c) => c.args.input.view)).toEqual(['grid', 'stream'])
    expect(button('Stream view').getAttribute('aria-pressed')).toBe('true')
    await act(async () => saves()[1].resolve(soon))
    await answer('smart_stack_list', [soon])
    expect(button('Stream view').getAttribute('aria-pressed')).toBe('true')
  })

  it('hides the formatting toolbar while the import screen shows', async () => {
    await open([stack('s1', 'One')])
    expect(container.querySelector('.toolbar')).not.toBeNull()
    await act(async () => openImport({ from: 'picker' }))
    await settle()
    expect(container.querySelector('section.import')).not.toBeNull()
    expect(container.querySelector('.toolbar')).toBeNull()
  })

  it('saves a smart stack’s view with its period, and makes a new smart stack from the tabs', async () => {
    await answer('store_status', { state: 'open' })
    await answer('stack_list', [stack('s1', 'One')])
    await answer('general_settings', { currentStack: 's1', notices: 'manual' })
    await answer('smart_stack_list', [{ id: 'm1', name: 'Soon', filter: 'todo', period: 'week', sort: 'newest', view: 'stream' }])
    await answer('vault_status', { state: 'notSetUp' })
    await act(async () => document.getElementById('stack-tab-m1').click())
    await settle()
    await act(async () => button('Grid view').click())
    expect(fake.callsOf('smart_stack_save')[0].args).toEqual({
      id: 'm1', input: { name: 'Soon', filter: 'todo', period: 'week', sort: 'newest', tag: null, view: 'grid' },
    })
    await act(async () => button('New smart stack').click())
    expect(document.querySelector('form.dialog h2').textContent).toBe('New smart stack')
  })

  it('gives the focus back when the smart stack dialog is cancelled or escaped, and to the new tab after Save', async () => {
    await open([stack('s1', 'One')])
    const adder = container.querySelector('button.tab-add[aria-label="New smart stack"]')
    const dialog = () => document.querySelector('form.dialog')
    const openIt = async () => {
      adder.focus()
      await act(async () => adder.click())
      expect(dialog()).not.toBeNull()
      expect(dialog().contains(document.activeElement)).toBe(true)
    }
    for (const close of [
      () => [...dialog().querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click(),
      () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })),
    ]) {
      await openIt()
      await act(async () => close())
      await settle()
      expect(dialog()).toBeNull()
      expect(document.activeElement).toBe(adder)
    }
    await openIt()
    const name = dialog().querySelector('input')
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(name, 'Soon')
      name.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => dialog().requestSubmit())
    await answer('smart_stack_save', { id: 'm9', name: 'Soon', filter: 'todo', period: 'anytime', sort: 'newest', view: 'stream' })
    await settle()
    expect(dialog()).toBeNull()
    expect(document.activeElement?.id).toBe('stack-tab-m9')
    expect(document.getElementById('stack-tab-m9').getAttribute('aria-selected')).toBe('true')
  })
})
