// The Vault gate: before a Vault action the Vault must be set up and
// unlocked. `throughVaultGate` asks the status and, when needed, shows the
// setup or unlock dialog; it answers whether the action may run. The
// dialogs (and the label dialog of sealing) show in the one slot the main
// window mounts with `VaultDialogHost`, one at a time.
import { useEffect, useState } from 'react'
import { vaultStatus } from '../shell/commands.js'
import { LabelDialog } from './LabelDialog.jsx'
import { VaultSetupDialog } from './VaultSetupDialog.jsx'
import { VaultUnlockDialog } from './VaultUnlockDialog.jsx'

let show = null
let waiting = null

function ask(request) {
  // A new request answers the one it replaces as cancelled.
  waiting?.(null)
  return new Promise((resolve) => {
    if (!show) { resolve(null); return }
    waiting = resolve
    show(request)
  })
}

function answer(value) {
  const resolve = waiting
  waiting = null
  show?.(null)
  resolve?.(value)
}

/** Shows the setup ('setup') or unlock ('unlock') dialog: true when it succeeded, false when cancelled. */
export async function askVault(kind) {
  return (await ask({ kind })) === true
}

/** The dialog the Vault's state calls for: 'setup' when it has none, else 'unlock'. */
export const dialogFor = (state) => (state === 'notSetUp' ? 'setup' : 'unlock')

/** The dialog a Vault gate code calls for, or null for any other failure. */
export const dialogForCode = (code) => (code === 'vault_locked' ? 'unlock' : code === 'vault_not_set_up' ? 'setup' : null)

/**
 * Asks the Vault's status and opens it when needed: true once it is
 * unlocked, false when the user cancelled. A failed status call rejects.
 */
export async function throughVaultGate() {
  const status = await vaultStatus()
  if (status?.state === 'unlocked') return true
  return askVault(dialogFor(status?.state))
}

/**
 * Shows the label dialog: `submit(label)` resolves null when done or an
 * error text to show. Resolves true when submitted, false when cancelled.
 */
export async function askLabel({ title, action, busyAction, initial, submit }) {
  return (await ask({ kind: 'label', title, action, busyAction, initial, submit })) === true
}

export function VaultDialogHost() {
  const [request, setRequest] = useState(null)
  useEffect(() => {
    show = setRequest
    return () => {
      if (show === setRequest) show = null
      answer(null)
    }
  }, [])
  if (!request) return null
  const done = () => answer(true)
  const cancel = () => answer(false)
  if (request.kind === 'setup') return <VaultSetupDialog onCreated={done} onCancel={cancel} />
  if (request.kind === 'unlock') return <VaultUnlockDialog onUnlocked={done} onCancel={cancel} />
  return (
    <LabelDialog
      title={request.title} action={request.action} busyAction={request.busyAction} initial={request.initial}
      submit={async (label) => {
        const problem = await request.submit(label)
        if (problem == null) done()
        return problem
      }}
      onCancel={cancel}
    />
  )
}
