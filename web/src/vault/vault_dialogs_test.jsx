// The Vault dialogs against a fake shell: what each sends, the texts it
// shows, and that no passphrase outlives the submit that read it.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { VaultSetupDialog } from './VaultSetupDialog.jsx'
import { VaultUnlockDialog } from './VaultUnlockDialog.jsx'
import { onVaultNotice } from './vault_notice.js'
import { vaultTexts } from './vault_texts.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message = `refused: ${code}`) => new Error(code, { cause: { code, message } })

let fake
let mount
let done
let cancel
let notices
let stopNotices
const answer = callAnswerer(() => fake)
const dialog = () => document.querySelector('form.dialog')
const field = (name) => dialog().querySelector(`input[aria-label="${name}"]`)
const buttonText = (text) => [...dialog().querySelectorAll('button')].find((b) => b.textContent === text)
const alertText = () => dialog().querySelector('[role=alert]')?.textContent ?? null
const type = (input, value) => act(async () => {
  input.value = value
  input.dispatchEvent(new Event('input', { bubbles: true }))
})
const submit = () => act(async () => { dialog().requestSubmit() })

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
  done = vi.fn()
  cancel = vi.fn()
  notices = []
  stopNotices = onVaultNotice((text) => notices.push(text))
})
afterEach(async () => {
  stopNotices()
  await mount.unmount()
  fake.remove()
  localStorage.clear()
})

async function openUnlock({ minutes = 30, hello = { supported: false, enabled: false }, driveKey = null } = {}) {
  await act(async () => mount.root.render(<VaultUnlockDialog onUnlocked={done} onCancel={cancel} />))
  await answer('vault_settings', { unlockMinutes: minutes })
  await answer('hello_status', hello)
  await answer('vault_drive_key', driveKey)
}

async function openSetup({ minutes = 30, driveKey = null } = {}) {
  await act(async () => mount.root.render(<VaultSetupDialog onCreated={done} onCancel={cancel} />))
  await answer('vault_settings', { unlockMinutes: minutes })
  await answer('vault_drive_key', driveKey)
}

describe('setting the Vault up', () => {
  it.each([
    ['seven emoji', '😀'.repeat(7), '😀'.repeat(7), vaultTexts.tooShort],
    ['seven letters', 'abcdefg', 'abcdefg', vaultTexts.tooShort],
    ['two different passphrases', '😀'.repeat(8), '😀'.repeat(9), vaultTexts.noMatch],
  ])('refuses %s without a command and empties both fields', async (_, first, second, text) => {
    await openSetup()
    await type(field('Passphrase'), first)
    await type(field('Type the passphrase again'), second)
    await submit()
    expect(alertText()).toBe(text)
    expect(fake.callsOf('vault_create')).toHaveLength(0)
    expect(field('Passphrase').value).toBe('')
    expect(field('Type the passphrase again').value).toBe('')
    expect(document.activeElement).toBe(field('Passphrase'))
  })

  it('sets up with eight emoji for the unlock time, and a refusal keeps the dialog', async () => {
    await openSetup({ minutes: 15 })
    const pass = '😀'.repeat(8)
    await type(field('Passphrase'), pass)
    await type(field('Type the passphrase again'), pass)
    await submit()
    expect(fake.callsOf('vault_create')[0].args).toEqual({ passphrase: pass, minutes: 15 })
    expect(field('Passphrase').value).toBe('')
    expect(buttonText('Setting up…')).toBeTruthy()
    await answer('vault_create', refusal('invalid_input'))
    expect(alertText()).toBe(vaultTexts.tooShort)
    expect(done).not.toHaveBeenCalled()

    await type(field('Passphrase'), pass)
    await type(field('Type the passphrase again'), pass)
    await submit()
    await answer('vault_create', null)
    expect(done).toHaveBeenCalledTimes(1)
    expect(document.body.innerHTML).not.toContain(pass)
  })

  it('offers the drive’s key when the other PCs have a Vault and this one has none', async () => {
    await openSetup({ driveKey: { keyId: 'k1', hasVault: false, own: false, asks: true } })
    expect(dialog().querySelector('h2').textContent).toBe('Use the drive’s key')
    expect(dialog().textContent).toContain(vaultTexts.driveFirst)
    expect(buttonText('Keep this PC’s key')).toBeUndefined()
    await type(field('Passphrase'), 'drive passphrase')
    await submit()
    expect(fake.callsOf('vault_adopt')[0].args).toEqual({ passphrase: 'drive passphrase', keyId: 'k1' })
    await answer('vault_adopt', { expiresAt: 99, helloOff: true, tidyUp: null })
    expect(notices).toEqual([`${vaultTexts.adopted} ${vaultTexts.helloOff}`])
    expect(done).toHaveBeenCalledTimes(1)
  })

  it('does nothing on a press made before its settings were read, even once they are', async () => {
    await act(async () => mount.root.render(<VaultSetupDialog onCreated={done} onCancel={cancel} />))
    await type(field('Passphrase'), 'eight or more')
    await type(field('Type the passphrase again'), 'eight or more')
    expect(buttonText('Set up the Vault').getAttribute('aria-disabled')).toBe('true')
    await submit()
    await answer('vault_settings', { unlockMinutes: 15 })
    await answer('vault_drive_key', null)
    expect(fake.callsOf('vault_create')).toHaveLength(0)
    expect(field('Passphrase').value).toBe('eight or more')
    expect(buttonText('Set up the Vault').getAttribute('aria-disabled')).toBeNull()
    await submit()
    expect(fake.callsOf('vault_create')[0].args).toEqual({ passphrase: 'eight or more', minutes: 15 })
  })
})

describe('unlocking the Vault', () => {
  it('shows the five-minute paragraph without a box, and sends 5', async () => {
    await openUnlock({ minutes: 5 })
    expect(dialog().querySelector('input[type=checkbox]')).toBeNull()
    expect(dialog().textContent).toContain('Stays unlocked for 5 minutes.')
    await type(field('Passphrase'), 'secret words')
    await submit()
    expect(fake.callsOf('vault_unlock')[0].args).toEqual({ passphrase: 'secret words', minutes: 5 })
  })

  it('stays unlocked for 30 minutes unless the box is unticked', async () => {
    await openUnlock({ minutes: 30 })
    const box = dialog().querySelector('input[type=checkbox]')
    expect(box.closest('label').textContent).toBe('Stay unlocked for 30 minutes')
    await act(async () => box.click())
    await type(field('Passphrase'), 'secret words')
    await submit()
    expect(fake.callsOf('vault_unlock')[0].args.minutes).toBe(5)
  })

  it.each([
    ['wrong_passphrase', vaultTexts.wrongUnlock],
    ['vault_locked', vaultTexts.lockedAgain],
    ['internal', 'refused: internal'],
  ])('answers %s on its error line, with the field emptied and the dialog open', async (code, text) => {
    await openUnlock()
    await type(field('Passphrase'), 'not it at all')
    await submit()
    expect(field('Passphrase').value).toBe('')
    await answer('vault_unlock', refusal(code))
    expect(alertText()).toBe(text)
    expect(field('Passphrase').getAttribute('aria-invalid')).toBe('true')
    expect(done).not.toHaveBeenCalled()
    expect(cancel).not.toHaveBeenCalled()
  })

  it('asks to type first on an empty field', async () => {
    await openUnlock()
    await submit()
    expect(alertText()).toBe(vaultTexts.firstEmpty)
    expect(fake.callsOf('vault_unlock')).toHaveLength(0)
  })

  it('offers system sign-in only when it is both supported and enabled, and falls back when it fails', async () => {
    await openUnlock({ hello: { supported: true, enabled: false } })
    expect(field('Passphrase')).toBeTruthy()
    await mount.unmount()
    mount = mountRoot()

    await openUnlock({ hello: { supported: true, enabled: true }, minutes: 30 })
    expect(dialog().textContent).toContain('Unlock with your system sign-in on this PC.')
    expect(buttonText('Unlock with your system sign-in')).toBeTruthy()
    await submit()
    expect(fake.callsOf('hello_unlock')[0].args).toEqual({ minutes: 30 })
    await answer('hello_unlock', refusal('hello_canceled', 'System sign-in was canceled.'))
    expect(alertText()).toBe('System sign-in was canceled.')
    expect(field('Passphrase')).toBeTruthy()
    await settle()
    expect(document.activeElement).toBe(field('Passphrase'))
  })

  it('keeps the ordinary form when the user typed before the drive key arrived', async () => {
    await act(async () => mount.root.render(<VaultUnlockDialog onUnlocked={done} onCancel={cancel} />))
    await answer('vault_settings', { unlockMinutes: 30 })
    await answer('hello_status', { supported: false, enabled: false })
    await type(field('Passphrase'), 'a')
    await answer('vault_drive_key', { keyId: 'k1', hasVault: true, own: false, asks: true })
    expect(dialog().querySelector('h2').textContent).toBe('Unlock the Vault')
  })

  it('does nothing on Enter pressed before its settings were read, even once they are', async () => {
    await act(async () => mount.root.render(<VaultUnlockDialog onUnlocked={done} onCancel={cancel} />))
    await type(field('Passphrase'), 'secret words')
    expect(buttonText('Unlock').getAttribute('aria-disabled')).toBe('true')
    await submit()
    await answer('vault_settings', { unlockMinutes: 30 })
    await answer('hello_status', { supported: true, enabled: true })
    await answer('vault_drive_key', null)
    expect(fake.callsOf('vault_unlock')).toHaveLength(0)
    expect(fake.callsOf('hello_unlock')).toHaveLength(0)
    expect(field('Passphrase').value).toBe('secret words')
    expect(buttonText('Unlock').getAttribute('aria-disabled')).toBeNull()
    await submit()
    expect(fake.callsOf('vault_unlock')[0].args).toEqual({ passphrase: 'secret words', minutes: 30 })
  })
})

describe('the drive’s key inside the unlock dialog', () => {
  const newer = { keyId: 'k1', hasVault: true, own: false, asks: true }

  it('asks for this PC’s passphrase, then says it was wrong', async () => {
    await openUnlock({ driveKey: newer })
    expect(dialog().textContent).toContain(vaultTexts.driveNewer)
    const second = field('This PC’s passphrase')
    expect(second.closest('[hidden]')).toBeTruthy()
    await type(field('Passphrase'), 'drive words')
    await submit()
    await answer('vault_adopt', refusal('old_passphrase_needed'))
    expect(second.closest('[hidden]')).toBeNull()
    expect(alertText()).toBeNull()

    await type(field('Passphrase'), 'drive words')
    await type(second, 'old words')
    await submit()
    expect(fake.callsOf('vault_adopt')[1].args).toEqual({ passphrase: 'drive words', oldPassphrase: 'old words', keyId: 'k1' })
    expect(second.value).toBe('')
    await answer('vault_adopt', refusal('old_passphrase_needed'))
    expect(alertText()).toBe(vaultTexts.wrongOld)
    expect(second.getAttribute('aria-invalid')).toBe('true')
    expect(field('Passphrase').getAttribute('aria-invalid')).toBeNull()
  })

  it('says the key changed on not_found, reads it again, and returns to the ordinary form when none waits', async () => {
    await openUnlock({ driveKey: newer })
    await type(field('Passphrase'), 'drive words')
    await submit()
    await answer('vault_adopt', refusal('not_found'))
    expect(alertText()).toBe(vaultTexts.keyChanged)
    expect(fake.callsOf('vault_drive_key')).toHaveLength(2)
    await answer('vault_drive_key', null)
    expect(dialog().querySelector('h2').textContent).toBe('Unlock the Vault')
  })

  it('on an adopt that locked again, hands the notice over and offers this PC’s passphrase', async () => {
    await openUnlock({ driveKey: { ...newer, own: true } })
    expect(dialog().textContent).toContain(vaultTexts.driveOwn)
    expect(buttonText('Keep this PC’s key')).toBeTruthy()
    await type(field('Passphrase'), 'drive words')
    await submit()
    await answer('vault_adopt', { expiresAt: null, helloOff: false, tidyUp: 'Two old keys were tidied up.' })
    expect(notices).toEqual([`${vaultTexts.adopted} Two old keys were tidied up. ${vaultTexts.relocked}`])
    expect(done).not.toHaveBeenCalled()
    expect(dialog().querySelector('h2').textContent).toBe('Unlock the Vault')
  })

  it('keeps this PC’s key, and a refused keep sends the focus back to the passphrase', async () => {
    await openUnlock({ driveKey: { ...newer, own: true } })
    await act(async () => buttonText('Keep this PC’s key').focus())
    await act(async () => buttonText('Keep this PC’s key').click())
    await answer('vault_keep_own_key', refusal('internal', 'The drive is busy.'))
    expect(alertText()).toBe('The drive is busy.')
    expect(document.activeElement).toBe(field('Passphrase'))
    await act(async () => buttonText('Keep this PC’s key').click())
    expect(fake.callsOf('vault_keep_own_key')[1].args).toEqual({ keyId: 'k1' })
    await answer('vault_keep_own_key', null)
    expect(notices).toEqual([vaultTexts.kept])
    expect(dialog().querySelector('h2').textContent).toBe('Unlock the Vault')
  })
})

describe('a busy Vault dialog', () => {
  const drive = { keyId: 'k1', hasVault: true, own: true, asks: true }
  // Each opens a dialog and starts its command; the answer that finishes it.
  it.each([
    ['unlock', async () => {
      await openUnlock()
      await type(field('Passphrase'), 'secret words')
      await submit()
    }, () => answer('vault_unlock', null), []],
    ['system sign-in', async () => {
      await openUnlock({ hello: { supported: true, enabled: true } })
      await submit()
    }, () => answer('hello_unlock', null), []],
    ['setup', async () => {
      await openSetup()
      await type(field('Passphrase'), 'eight or more')
      await type(field('Type the passphrase again'), 'eight or more')
      await submit()
    }, () => answer('vault_create', null), []],
    ['drive key', async () => {
      await openUnlock({ driveKey: drive })
      await type(field('Passphrase'), 'drive words')
      await submit()
    }, () => answer('vault_adopt', { expiresAt: 99, helloOff: true, tidyUp: 'Two old keys were tidied up.' }),
    [`${vaultTexts.adopted} ${vaultTexts.helloOff} Two old keys were tidied up.`]],
  ])('(%s) marks every button aria-disabled, ignores them all, Cancel included, and finishes', async (_, start, finish, said) => {
    await start()
    const buttons = [...dialog().querySelectorAll('button')]
    expect(buttons.length).toBeGreaterThan(1)
    for (const button of buttons) {
      expect(button.getAttribute('aria-disabled')).toBe('true')
      expect(button.disabled).toBe(false)
    }
    const title = dialog().querySelector('h2').textContent
    for (const button of buttons) if (button.type !== 'submit') await act(async () => button.click())
    expect(cancel).not.toHaveBeenCalled()
    expect(fake.callsOf('vault_keep_own_key')).toHaveLength(0)
    expect(dialog().querySelector('h2').textContent).toBe(title)
    expect(dialog().querySelector('input[aria-label="Passphrase"]')?.readOnly ?? true).toBe(true)
    await finish()
    expect(done).toHaveBeenCalledTimes(1)
    expect(notices).toEqual(said)
  })
})

describe('passphrases', () => {
  it('leave nothing in the page, local storage or the console after every flow', async () => {
    const logged = []
    const spies = ['log', 'warn', 'error', 'info', 'debug'].map((m) => vi.spyOn(console, m).mockImplementation((...a) => logged.push(a.join(' '))))
    const pass = 'correct horse battery'
    await openSetup()
    await type(field('Passphrase'), pass)
    await type(field('Type the passphrase again'), pass)
    await submit()
    await answer('vault_create', refusal('internal', 'Disk full.'))
    await mount.unmount()
    mount = mountRoot()
    await openUnlock({ driveKey: { keyId: 'k1', hasVault: true, own: false, asks: true } })
    await type(field('Passphrase'), pass)
    await type(field('This PC’s passphrase'), pass)
    await mount.unmount()
    mount = mountRoot()
    await openUnlock()
    await type(field('Passphrase'), pass)
    await submit()
    await answer('vault_unlock', refusal('wrong_passphrase'))
    for (const input of document.querySelectorAll('input')) expect(input.value).not.toContain(pass)
    expect(document.body.innerHTML).not.toContain(pass)
    expect(JSON.stringify({ ...localStorage })).not.toContain(pass)
    expect(logged.join('\n')).not.toContain(pass)
    for (const spy of spies) spy.mockRestore()
  })
})
