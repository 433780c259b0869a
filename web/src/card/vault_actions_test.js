// The card host's Vault actions against a stand-in shell: the notices a
// sealed note's copy leaves.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { createVaultActions } from './vault_actions.js'

let fake
afterEach(() => fake.remove())
beforeEach(() => { fake = installFakeShell() })

const settle = () => new Promise((r) => setTimeout(r, 0))

describe('copying a sealed note', () => {
  // Only the plain copy fades; the late one follows the notices setting, like any notice without Undo.
  it.each([
    ['done', { tone: 'done', text: 'Copied. The clipboard clears in 60 seconds.', fades: true }],
    ['late', { tone: 'done', text: 'Copied just before the Vault locked. The clipboard still clears in 60 seconds.' }],
  ])('says what a %s copy did', async (outcome, notice) => {
    const said = []
    const actions = createVaultActions({
      say: (n) => said.push(n), cachedNote: () => null, focusCard: () => {}, peek: { copy: async () => outcome },
    })
    const copying = actions.copySealed('n1', true)
    await settle()
    fake.callsOf('vault_status')[0].resolve({ state: 'unlocked' })
    await copying
    expect(said).toEqual([notice])
  })
})

describe('a reveal or a copy whose Vault locked before it ran', () => {
  // The unlock dialog it opens is cancelled (here no dialog can show, which
  // answers as a cancel): the focus goes back where it was.
  it.each([['reveal', 'revealSealed'], ['copy', 'copySealed']])('(%s) gives the focus back when the unlock is cancelled', async (which, action) => {
    const button = document.createElement('button')
    document.body.append(button)
    button.focus()
    const locked = async () => { button.blur(); return { code: 'vault_locked', message: 'The Vault is locked.' } }
    const said = []
    const actions = createVaultActions({
      say: (n) => said.push(n), cachedNote: () => null, focusCard: () => {}, peek: { [which]: locked },
    })
    const running = actions[action]('n1')
    await settle()
    fake.callsOf('vault_status')[0].resolve({ state: 'unlocked' })
    await running
    await settle()
    expect(document.activeElement).toBe(button)
    expect(said).toEqual([])
    button.remove()
  })
})
