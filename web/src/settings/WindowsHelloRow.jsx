// Turning system sign-in unlock on or off for this PC. Turning it on asks
// for the passphrase once; the field is emptied as soon as it is read.
import { useEffect, useRef, useState } from 'react'
import { helloDisable, helloEnable, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { emptyFields, takeField } from '../vault/vault_texts.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SwitchControl } from './controls.jsx'

const TITLE = 'Unlock with your system sign-in on this PC'

export function WindowsHelloRow({ ready }) {
  const status = useQuery(ready ? reads.helloStatus() : null, ['vault'])
  const [dialog, setDialog] = useState(false)
  const [busy, setBusy] = useState(false)
  const [message, setMessage] = useState(null)
  const [dialogProblem, setDialogProblem] = useState(null)
  const field = useRef(null)
  const row = useRef(null)
  useEffect(() => { if (!dialog) emptyFields(field) }, [dialog])

  const value = status.read.status === 'ready' ? status.read.value : null
  const help = !ready ? 'Set up the Vault with a passphrase first.'
    : value && !value.supported ? 'System sign-in needs a running system keyring and Quillory’s polkit action. Your passphrase still works.'
      : 'Use your login password or fingerprint, as your system asks. Your passphrase still protects backups and works on other PCs.'
  const focusSwitch = () => setTimeout(() => row.current?.querySelector('[role=switch]')?.focus(), 0)

  const change = async (on) => {
    if (busy) return
    if (on) { setMessage(null); setDialogProblem(null); setDialog(true); return }
    setBusy(true)
    try {
      const answer = await helloDisable()
      setMessage(answer ?? null)
      status.refetch()
    } catch (error) {
      setMessage(error.message)
    } finally {
      setBusy(false)
    }
  }

  const cont = async () => {
    if (busy) return
    const passphrase = takeField(field)
    if (passphrase === '') { setDialogProblem('Type your passphrase first.'); field.current?.focus(); return }
    setBusy(true)
    setDialogProblem(null)
    try {
      const answer = await helloEnable({ passphrase })
      setDialog(false)
      setMessage(answer ?? null)
      status.refetch()
      focusSwitch()
    } catch (error) {
      setDialogProblem(error.message)
      setTimeout(() => field.current?.focus(), 0)
    } finally {
      setBusy(false)
    }
  }
  const cancel = () => {
    if (busy) return
    setDialog(false)
    focusSwitch()
  }

  const disabled = !value || busy || (!value.supported && !value.enabled)
  return (
    <div ref={row}>
      <SettingRow title={TITLE} help={help}>
        <SwitchControl label={TITLE} on={!!value?.enabled} disabled={disabled} onChange={change} />
      </SettingRow>
      {status.read.status === 'failed' && <LoadFailureBanner what="system sign-in" message={status.read.error.message} onRetry={status.refetch} />}
      {message && !dialog && <ProblemBanner>{message}</ProblemBanner>}
      {dialog && (
        <DialogFrame title="Turn on system sign-in unlock" busy={busy} onSubmit={cont} onCancel={cancel}>
          <div className="body">
            <p className="dialog-text">Your Vault can open with either your passphrase or your system sign-in. Its protection is as strong as the weaker of those two paths.</p>
            <p className="dialog-text">Only approve a sign-in prompt you started in Quillory. Another program running as you can read the same secret from your system keyring while it is unlocked.</p>
            <input ref={field} className="field" type="password" placeholder="Passphrase" aria-label="Passphrase" autoComplete="off" spellCheck={false} readOnly={busy} />
            {dialogProblem && <p className="dialog-error" role="alert">{dialogProblem}</p>}
          </div>
          <div className="actions">
            <DialogButton busy={busy} onClick={cancel}>Cancel</DialogButton>
            <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Waiting for your system sign-in…' : 'Continue with system sign-in'}</button>
          </div>
        </DialogFrame>
      )}
    </div>
  )
}
