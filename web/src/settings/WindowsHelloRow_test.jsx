// Turning system sign-in unlock on: while the command waits for the system's
// prompt, the dialog's buttons stay where the focus can be and do nothing.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { WindowsHelloRow } from './WindowsHelloRow.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let mount
const answer = callAnswerer(() => fake)
const dialog = () => document.querySelector('form.dialog')
const button = (label) => [...dialog().querySelectorAll('button')].find((b) => b.textContent === label)

beforeEach(() => { fake = installFakeShell(); mount = mountRoot() })
afterEach(async () => { await mount.unmount(); fake.remove() })

describe('the system sign-in dialog', () => {
  it('while it waits, keeps the focus on Continue and ignores Cancel', async () => {
    await act(async () => mount.root.render(<WindowsHelloRow ready />))
    await answer('hello_status', { supported: true, enabled: false })
    await act(async () => document.querySelector('[role=switch]').click())
    dialog().querySelector('input[type=password]').value = 'secret words'
    const go = button('Continue with system sign-in')
    go.focus()
    await act(async () => go.click())
    expect(fake.callsOf('hello_enable')[0].args).toEqual({ passphrase: 'secret words' })
    for (const b of dialog().querySelectorAll('button')) {
      expect([b.textContent, b.getAttribute('aria-disabled'), b.disabled]).toEqual([b.textContent, 'true', false])
    }
    expect(document.activeElement).toBe(button('Waiting for your system sign-in…'))
    const shown = dialog()
    await act(async () => button('Cancel').click())
    expect(dialog()).toBe(shown)
    await answer('hello_enable', null)
    expect(dialog()).toBeNull()
  })
})
