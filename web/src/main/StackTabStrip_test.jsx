import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { StackTabStrip } from './StackTabStrip.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const stacks = ['One', 'Two', 'Three', 'Four'].map((name, i) => ({ id: `s${i}`, name, color: null, claude: false }))
const smart = { id: 'm1', name: 'Due soon', color: null }

describe('StackTabStrip', () => {
  let fake
  let root
  let host
  let props
  beforeEach(async () => {
    fake = installFakeShell()
    host = document.createElement('div')
    host.className = 'window'
    document.body.append(host)
    root = createRoot(host)
    props = {
      stacks: [...stacks, smart], currentId: 's0', smartIds: new Set(['m1']),
      onSelect: vi.fn(), onArchive: vi.fn(), onReorder: vi.fn(), onCreate: vi.fn(),
    }
    await act(async () => root.render(<StackTabStrip {...props} />))
  })
  afterEach(async () => {
    await act(async () => root.unmount())
    host.remove()
    fake.remove()
  })
  const key = (init) => act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })))
  const tab = (id) => document.getElementById(`stack-tab-${id}`)

  it('opens stacks with Ctrl+Tab and Ctrl+digits, and nothing past the last', async () => {
    await key({ key: '6', code: 'Digit6', ctrlKey: true })
    await key({ key: '3', code: 'Digit3', ctrlKey: true })
    await key({ key: 'Tab', ctrlKey: true, shiftKey: true })
    expect(props.onSelect.mock.calls).toEqual([['s2'], ['m1']])
  })

  it('asks before archiving a stack or removing a smart stack, and archives only on confirming', async () => {
    await act(async () => tab('s1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })))
    const dialog = host.querySelector('[role=dialog]')
    expect(dialog.querySelector('h2').textContent).toBe('Archive Two?')
    await act(async () => [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click())
    expect(props.onArchive).not.toHaveBeenCalled()
    await act(async () => tab('m1').dispatchEvent(new MouseEvent('auxclick', { button: 1, bubbles: true })))
    expect(host.querySelector('[role=dialog] h2').textContent).toBe('Remove Due soon?')
    await act(async () => host.querySelector('[role=dialog] button[type=submit]').click())
    expect(props.onArchive.mock.calls).toEqual([['m1']])
  })

  // The question comes from the strip (Delete) or from the tab's own native menu
  // (right click, Menu key or Shift+F10, then Archive): Cancel puts the focus back on that tab.
  it.each([
    ['the Delete key', async () => tab('s2').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }))],
    ['the tab\'s menu', async () => {
      tab('s2').dispatchEvent(new KeyboardEvent('keydown', { key: 'F10', shiftKey: true, bubbles: true, cancelable: true }))
      fake.emit('stack-menu', { action: 'archive', stackId: 's2' })
    }],
  ])('gives the focus back to the asked tab when an archive asked by %s is cancelled', async (_, askIt) => {
    vi.useFakeTimers({ toFake: ['setTimeout'] })
    try {
      tab('s2').focus()
      await act(askIt)
      expect(host.querySelector('[role=dialog] h2').textContent).toBe('Archive Three?')
      await act(async () => [...host.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Cancel').click())
      await act(async () => vi.runAllTimers())
      expect(host.querySelector('[role=dialog]')).toBe(null)
      expect(document.activeElement).toBe(tab('s2'))
    } finally {
      vi.useRealTimers()
    }
  })

  it('never opens the native menu for a smart stack', async () => {
    await act(async () => tab('m1').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })))
    await act(async () => tab('s1').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, screenX: 10, screenY: 20 })))
    expect(fake.callsOf('stack_menu').map((c) => c.args.stackId)).toEqual(['s1'])
  })

  it('keeps the New stack popover open with the back end’s refusal, and Escape gives focus back', async () => {
    props.onCreate.mockResolvedValue({ code: 'invalid_input', message: 'That name is taken.', path: null })
    const add = host.querySelector('.tab-add')
    await act(async () => add.click())
    const field = host.querySelector('#new-stack-name')
    expect(document.activeElement).toBe(field)
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'Work')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => host.querySelector('form.popover').requestSubmit())
    expect(props.onCreate).toHaveBeenCalledWith('Work')
    expect(host.querySelector('#new-stack-problem').textContent).toBe("Couldn't make that stack. That name is taken.")
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })))
    expect(host.querySelector('form.popover')).toBe(null)
    expect(document.activeElement).toBe(add)
  })
})
