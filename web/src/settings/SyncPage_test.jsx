// The Sync page against a fake shell: sign-ins that end badly, twin stacks,
// the switch with no, one or two drives, and a disconnect that fails.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { SyncPage } from './SyncPage.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message) => new Error(code, { cause: { code, message } })
const account = (drive, state, name) => ({ drive, status: state === 'connected' ? { state, account: name } : { state } })
const row = (stackId, name, extra = {}) => ({
  stackId, name, color: null, drive: null, state: null, lastSynced: null, notes: 2, conflicts: 0, addedFrom: null, ...extra,
})
const status = (stacks) => ({ running: false, recycled: false, stacks, onDrive: [] })

let fake
let mount
const answer = callAnswerer(() => fake)
const byLabel = (label) => document.querySelector(`[aria-label="${label}"]`)
const text = () => mount.container.textContent
const click = (el) => act(async () => el.click())

async function show({ accounts, stacks }) {
  await act(async () => mount.root.render(<SyncPage />))
  await answer('sync_accounts', accounts)
  await answer('sync_status', status(stacks))
  await answer('sync_options', { vault: false, attachments: true })
  await answer('sync_panel', null)
}

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

describe('the Sync page', () => {
  it('shows a refused sign-in’s message and puts the row back to Not connected; names stay text', async () => {
    await show({ accounts: [account('drive', 'notConnected'), account('onedrive', 'connected', '<b>pat</b>')], stacks: [] })
    expect(text()).toContain('Connected as <b>pat</b>')
    expect(mount.container.querySelector('.chip b')).toBeNull()
    await click(byLabel('Connect Google Drive'))
    expect(text()).toContain('Waiting for your browser…')
    expect(text()).toContain('Your browser opened Google’s sign-in. Finish there, or cancel here.')
    await answer('sync_connect', refusal('sign_in_refused', 'Google turned the sign-in down.'))
    await answer('sync_accounts', [account('drive', 'notConnected'), account('onedrive', 'connected', '<b>pat</b>')])
    expect(mount.container.querySelector('[role=alert]').textContent).toContain('Google turned the sign-in down.')
    expect(byLabel('Connect Google Drive')).not.toBeNull()
    expect(text()).not.toContain('Waiting for your browser…')
  })

  it('labels the third stack of a name by the PC it came from; its drive menu is headed by the name alone', async () => {
    await show({
      accounts: [account('drive', 'connected', 'me'), account('onedrive', 'connected', 'me')],
      stacks: [row('a', 'Work'), row('b', 'work', { addedFrom: 'Laptop' }), row('c', 'Work', { addedFrom: 'Desk' })],
    })
    expect(byLabel('Sync Work from Desk')).not.toBeNull()
    expect(text()).toContain('Another Work, added from Desk.')
    expect(byLabel('Sync Work')).not.toBeNull()
    await click(byLabel('Sync Work from Desk'))
    const menu = document.querySelector('[role=menu]')
    expect(document.getElementById(menu.getAttribute('aria-labelledby')).textContent).toBe('Sync Work to')
    expect([...menu.querySelectorAll('[role=menuitem]')].map((b) => b.textContent)).toEqual(['OneDrive', 'Google Drive'])
  })

  it('turns a stack on to the one connected drive, or asks for a drive first', async () => {
    await show({ accounts: [account('drive', 'notConnected'), account('onedrive', 'notConnected')], stacks: [row('a', 'Work')] })
    await click(byLabel('Sync Work'))
    expect(text()).toContain('Connect Google Drive or OneDrive first.')
    expect(fake.callsOf('stack_update')).toHaveLength(0)
    await act(async () => fake.emit('data-changed', { area: 'accounts' }))
    await answer('sync_accounts', [account('drive', 'notConnected'), account('onedrive', 'connected', 'me')])
    await click(byLabel('Sync Work'))
    expect(fake.callsOf('stack_update').map((c) => c.args)).toEqual([{ id: 'a', patch: { sync: 'onedrive' } }])
    expect(document.querySelector('[role=menu]')).toBeNull()
  })

  it('does not claim a failed disconnect', async () => {
    await show({ accounts: [account('drive', 'connected', 'me'), account('onedrive', 'notConnected')], stacks: [] })
    await click(byLabel('Disconnect Google Drive'))
    await click(byLabel('Disconnect Google Drive'))
    expect(fake.callsOf('sync_disconnect')).toHaveLength(1)
    await answer('sync_disconnect', refusal('sign_out_incomplete', 'The sign-in is still saved. Press Disconnect again.'))
    expect(text()).toContain('The sign-in is still saved. Press Disconnect again.')
    expect(text()).not.toContain('Disconnected.')
  })
})
