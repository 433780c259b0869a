// The smart stack dialog: what it sends for a new one and an edited one.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { SmartStackDialog } from './SmartStackDialog.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let mount
const answer = callAnswerer(() => fake)
const submit = () => act(async () => document.querySelector('form.dialog').requestSubmit())
const field = () => document.querySelector('form.dialog input')
const type = (value) => act(async () => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field(), value)
  field().dispatchEvent(new Event('input', { bubbles: true }))
})

beforeEach(() => { fake = installFakeShell(); mount = mountRoot() })
afterEach(async () => { await mount.unmount(); fake.remove() })

describe('the smart stack dialog', () => {
  it('asks for a name first, then saves a new one with the default sort and view', async () => {
    const saved = vi.fn()
    await act(async () => mount.root.render(<SmartStackDialog initial={null} onSaved={saved} onClose={() => {}} />))
    expect(document.querySelector('form.dialog h2').textContent).toBe('New smart stack')
    await type('   ')
    await submit()
    expect(document.querySelector('[role=alert]').textContent).toBe('Give this smart stack a name.')
    expect(fake.callsOf('smart_stack_save')).toHaveLength(0)
    await type('Due soon')
    await submit()
    expect(fake.callsOf('smart_stack_save')[0].args).toEqual({
      id: null, input: { name: 'Due soon', filter: 'todo', period: 'anytime', sort: 'newest', view: 'stream' },
    })
    await answer('smart_stack_save', { id: 'm1', name: 'Due soon' })
    expect(saved).toHaveBeenCalledWith({ id: 'm1', name: 'Due soon' })
  })

  it('takes names of up to 80 characters, counted as code points', async () => {
    await act(async () => mount.root.render(<SmartStackDialog initial={null} onSaved={() => {}} onClose={() => {}} />))
    // 50 emoji are 100 UTF-16 units: a field that counted units would cut them at 40.
    expect(field().maxLength === -1 || field().maxLength >= 100).toBe(true)
    await type('😀'.repeat(81))
    expect([...field().value]).toHaveLength(80)
    await submit()
    expect(fake.callsOf('smart_stack_save')[0].args.input.name).toBe('😀'.repeat(80))
  })

  it('keeps an edited one’s sort, view and tag', async () => {
    const initial = { id: 'm2', name: 'Tagged', filter: 'all', period: 'week', sort: 'touched', view: 'grid', tag: 'work' }
    await act(async () => mount.root.render(<SmartStackDialog initial={initial} onSaved={() => {}} onClose={() => {}} />))
    await submit()
    const { id, ...input } = initial
    expect(fake.callsOf('smart_stack_save')[0].args).toEqual({ id, input })
  })

  it('while it saves, keeps its buttons where the focus can be and ignores them', async () => {
    const closed = vi.fn()
    await act(async () => mount.root.render(<SmartStackDialog initial={null} onSaved={() => {}} onClose={closed} />))
    await type('Due soon')
    const save = [...document.querySelectorAll('form.dialog button')].find((b) => b.textContent === 'Save smart stack')
    save.focus()
    await act(async () => save.click())
    for (const b of document.querySelectorAll('form.dialog button')) {
      expect([b.textContent, b.getAttribute('aria-disabled'), b.disabled]).toEqual([b.textContent, 'true', false])
      await act(async () => b.click())
    }
    expect(document.activeElement?.textContent).toBe('Saving…')
    expect(closed).not.toHaveBeenCalled()
    expect(fake.callsOf('smart_stack_save')).toHaveLength(1)
  })
})
