// Unlocks the Vault: by the system sign-in when it is on and supported here,
// otherwise by passphrase, for the unlock time the Vault settings choose.
// A drive key that waits for a decision is offered first, unless the user
// has already started typing this PC's passphrase.
import { useEffect, useId, useRef, useState } from 'react'
import { helloUnlock, vaultUnlock } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { DriveKeyDialog } from './DriveKeyDialog.jsx'
import { useLiveFlag } from './useLiveFlag.js'
import { useDriveKey, useDriveKeyPrompt, useHelloStatus, useUnlockMinutes } from './vault_reads.js'
import { showVaultNotice } from './vault_notice.js'
import { emptyFields, takeField, vaultTexts } from './vault_texts.js'

const SHORT_UNLOCK = 5

export function VaultUnlockDialog({ onUnlocked, onCancel }) {
  const minutes = useUnlockMinutes()
  const hello = useHelloStatus()
  const drive = useDriveKey()
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const [helloGivenUp, setHelloGivenUp] = useState(false)
  const [thisPc, setThisPc] = useState(false)
  const [typed, setTyped] = useState(false)
  const [stay, setStay] = useState(true)
  const field = useRef(null)
  const running = useRef(false)
  const live = useLiveFlag()
  const errorId = useId()

  useEffect(() => () => emptyFields(field), [])

  const loading = hello.loading || drive.loading
  const record = drive.value
  const asksFirst = !!(record?.asks && record?.hasVault) && !thisPc && !typed
  const prompt = useDriveKeyPrompt(record, asksFirst)

  const helloMode = !helloGivenUp && !typed && !!hello.value?.enabled && !!hello.value?.supported
  // The field may not be drawn yet (it replaces the Hello form): it takes the
  // focus once a render has put it in the page.
  const [focusAsked, setFocusAsked] = useState(0)
  const focusField = () => setFocusAsked((n) => n + 1)
  useEffect(() => { if (focusAsked > 0) field.current?.focus() }, [focusAsked])

  if (asksFirst && prompt.held) {
    return (
      <DriveKeyDialog
        driveKey={prompt.held} keeps={!!prompt.held.own}
        onThisPc={() => setThisPc(true)}
        onAdopted={(text) => { showVaultNotice(text); onUnlocked?.() }}
        onKept={(text) => { showVaultNotice(text); setThisPc(true) }}
        onLocked={(text) => { showVaultNotice(text); setThisPc(true) }}
        onMoved={() => prompt.moved()}
        onCancel={onCancel}
      />
    )
  }

  const sentMinutes = minutes != null && minutes > SHORT_UNLOCK && stay ? minutes : SHORT_UNLOCK
  const notReady = loading || minutes == null

  const submit = async () => {
    if (running.current || notReady) return
    if (helloMode) {
      running.current = true
      setBusy(true)
      try {
        await helloUnlock({ minutes: sentMinutes })
        if (live.current) onUnlocked?.()
      } catch (failure) {
        if (!live.current) return
        setError(failure.message)
        setHelloGivenUp(true)
        focusField()
      } finally {
        running.current = false
        if (live.current) setBusy(false)
      }
      return
    }
    const passphrase = takeField(field)
    if (passphrase === '') {
      setError(vaultTexts.firstEmpty)
      field.current?.focus()
      return
    }
    running.current = true
    setBusy(true)
    try {
      await vaultUnlock({ passphrase, minutes: sentMinutes })
      if (live.current) onUnlocked?.()
    } catch (failure) {
      if (!live.current) return
      setError(failure.code === 'wrong_passphrase' ? vaultTexts.wrongUnlock
        : failure.code === 'vault_locked' ? vaultTexts.lockedAgain : failure.message)
      focusField()
    } finally {
      running.current = false
      if (live.current) setBusy(false)
    }
  }

  let timeLine = null
  if (minutes != null && minutes > SHORT_UNLOCK) {
    timeLine = (
      <label className="check">
        <input type="checkbox" checked={stay} onChange={(e) => setStay(e.target.checked)} />
        {`Stay unlocked for ${minutes} minutes`}
      </label>
    )
  } else if (minutes != null) {
    timeLine = <p className="check" style={{ margin: 0 }}>{`Stays unlocked for ${SHORT_UNLOCK} minutes.`}</p>
  }

  return (
    <DialogFrame title="Unlock the Vault" busy={busy} onSubmit={submit} onCancel={onCancel}>
      <div className="body">
      {helloMode ? (
        <>
          <p className="dialog-text">Unlock with your system sign-in on this PC.</p>
          <DialogButton className="btn btn-ghost" busy={busy}
            onClick={() => { setHelloGivenUp(true); focusField() }}>Use passphrase instead</DialogButton>
        </>
      ) : (
        <input ref={field} className="field" type="password" placeholder="Passphrase" aria-label="Passphrase"
          autoComplete="off" spellCheck={false} readOnly={busy} aria-invalid={error != null || undefined}
          aria-describedby={error ? errorId : undefined}
          onInput={() => { if (!typed) setTyped(true) }} />
      )}
      {timeLine}
      {error && <p id={errorId} className="dialog-error" role="alert">{error}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || notReady || undefined}>
          {busy ? 'Unlocking…' : helloMode ? 'Unlock with your system sign-in' : 'Unlock'}
        </button>
      </div>
    </DialogFrame>
  )
}
