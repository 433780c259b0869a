// Sets the Vault up with a new passphrase, or, when the user's other PCs
// already have a Vault on the drive, takes over their key instead.
import { useEffect, useId, useRef, useState } from 'react'
import { vaultCreate } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { DriveKeyDialog } from './DriveKeyDialog.jsx'
import { useLiveFlag } from './useLiveFlag.js'
import { VaultUnlockDialog } from './VaultUnlockDialog.jsx'
import { useDriveKey, useDriveKeyPrompt, useUnlockMinutes } from './vault_reads.js'
import { showVaultNotice } from './vault_notice.js'
import { emptyFields, longEnough, MIN_PASSPHRASE, takeField, vaultTexts } from './vault_texts.js'

export function VaultSetupDialog({ onCreated, onCancel }) {
  const minutes = useUnlockMinutes()
  const drive = useDriveKey()
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const [unlockInstead, setUnlockInstead] = useState(false)
  const first = useRef(null)
  const second = useRef(null)
  const running = useRef(false)
  const live = useLiveFlag()
  const hintId = useId()
  const errorId = useId()

  useEffect(() => () => emptyFields(first, second), [])

  const record = drive.value
  const othersHaveOne = !!record && !record.hasVault
  const prompt = useDriveKeyPrompt(record, othersHaveOne && !unlockInstead)
  const ready = minutes != null && !drive.loading

  if (unlockInstead) return <VaultUnlockDialog onUnlocked={onCreated} onCancel={onCancel} />
  if (othersHaveOne && prompt.held) {
    return (
      <DriveKeyDialog
        driveKey={prompt.held}
        onAdopted={(text) => { showVaultNotice(text); onCreated?.() }}
        onLocked={(text) => { showVaultNotice(text); setUnlockInstead(true) }}
        onMoved={() => prompt.moved()}
        onCancel={onCancel}
      />
    )
  }

  const refuse = (text) => {
    setError(text)
    first.current?.focus()
  }

  const submit = async () => {
    if (running.current || !ready) return
    const passphrase = takeField(first)
    const again = takeField(second)
    if (!longEnough(passphrase)) { refuse(vaultTexts.tooShort); return }
    if (passphrase !== again) { refuse(vaultTexts.noMatch); return }
    running.current = true
    setBusy(true)
    try {
      await vaultCreate({ passphrase, minutes })
      if (live.current) onCreated?.()
    } catch (failure) {
      if (!live.current) return
      setError(failure.code === 'invalid_input' ? vaultTexts.tooShort : failure.message)
      setTimeout(() => first.current?.focus(), 0)
    } finally {
      running.current = false
      if (live.current) setBusy(false)
    }
  }

  return (
    <DialogFrame title="Set up the Vault" busy={busy} onSubmit={submit} onCancel={onCancel}>
      <div className="body">
      <p className="dialog-text">Notes you put in the Vault are encrypted with this passphrase. Quillory never stores it.</p>
      <input ref={first} className="field" type="password" placeholder="Passphrase" aria-label="Passphrase"
        autoComplete="off" spellCheck={false} readOnly={busy} aria-invalid={error != null || undefined}
        aria-describedby={error ? `${hintId} ${errorId}` : hintId} />
      <input ref={second} className="field" type="password" placeholder="Type it again" aria-label="Type the passphrase again"
        autoComplete="off" spellCheck={false} readOnly={busy} />
      <p id={hintId} className="dialog-text">{`At least ${MIN_PASSPHRASE} characters.`}</p>
      <p className="dialog-text dialog-warning">Forget the passphrase and nothing can recover these.</p>
      <p className="dialog-text">A backup made before a note was sealed still contains it: its text, its search terms and its pictures.</p>
      {error && <p id={errorId} className="dialog-error" role="alert">{error}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || !ready || undefined}>
          {busy ? 'Setting up…' : 'Set up the Vault'}
        </button>
      </div>
    </DialogFrame>
  )
}
