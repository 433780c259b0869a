// Takes over the Vault key the user's other PCs put on the cloud drive, or
// keeps this PC's own key. The second field (this PC's passphrase) shows
// only once the back end asks for it.
import { useEffect, useId, useRef, useState } from 'react'
import { vaultAdopt, vaultKeepOwnKey } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { useLiveFlag } from './useLiveFlag.js'
import { emptyFields, takeField, vaultTexts } from './vault_texts.js'

/** The sentence an adopt leaves for the user, from its answer. */
export function adoptNotice(answer) {
  const parts = [vaultTexts.adopted]
  if (answer?.helloOff) parts.push(vaultTexts.helloOff)
  if (answer?.tidyUp) parts.push(answer.tidyUp)
  if (answer?.expiresAt == null) parts.push(vaultTexts.relocked)
  return parts.join(' ')
}

export function DriveKeyDialog({ driveKey, keeps = false, onThisPc, onAdopted, onKept, onLocked, onMoved, onCancel }) {
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const [oldAsked, setOldAsked] = useState(false)
  const first = useRef(null)
  const second = useRef(null)
  const running = useRef(false)
  const live = useLiveFlag()
  const introId = useId()
  const errorId = useId()

  useEffect(() => () => emptyFields(first, second), [])

  const intro = driveKey?.hasVault ? (keeps ? vaultTexts.driveOwn : vaultTexts.driveNewer) : vaultTexts.driveFirst
  const focusFirst = () => first.current?.focus()

  const run = async (work) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    try {
      await work()
    } finally {
      running.current = false
      if (live.current) setBusy(false)
    }
  }

  const submit = () => {
    if (running.current) return
    const shownSecond = oldAsked
    const passphrase = takeField(first)
    const oldPassphrase = shownSecond ? takeField(second) : undefined
    if (passphrase === '' || (shownSecond && oldPassphrase === '')) {
      setError(vaultTexts.firstEmpty)
      if (passphrase === '') focusFirst()
      else second.current?.focus()
      return
    }
    run(async () => {
      let answer
      try {
        answer = await vaultAdopt({ passphrase, oldPassphrase, keyId: driveKey.keyId })
      } catch (failure) {
        if (!live.current) return
        if (failure.code === 'old_passphrase_needed') {
          setError(shownSecond ? vaultTexts.wrongOld : null)
          setOldAsked(true)
        } else if (failure.code === 'not_found') {
          setError(vaultTexts.keyChanged)
          onMoved?.()
        } else if (failure.code === 'wrong_passphrase') {
          setError(vaultTexts.wrongDrive)
        } else if (failure.code === 'vault_locked') {
          setError(vaultTexts.lockedAgain)
        } else {
          setError(failure.message)
        }
        setTimeout(focusFirst, 0)
        return
      }
      if (!live.current) return
      const text = adoptNotice(answer)
      if (answer?.expiresAt == null) onLocked?.(text)
      else onAdopted?.(text)
    })
  }

  const keep = () => run(async () => {
    try {
      await vaultKeepOwnKey({ keyId: driveKey.keyId })
    } catch (failure) {
      if (!live.current) return
      if (failure.code === 'not_found') {
        setError(vaultTexts.keyChanged)
        onMoved?.()
      } else {
        setError(failure.message)
      }
      setTimeout(focusFirst, 0)
      return
    }
    if (live.current) onKept?.(vaultTexts.kept)
  })

  const firstInvalid = error != null && error !== vaultTexts.wrongOld
  return (
    <DialogFrame title="Use the drive’s key" width={420} busy={busy} onSubmit={submit} onCancel={onCancel} describedBy={introId}>
      <div className="body">
      <p id={introId} className="dialog-text">{intro}</p>
      <input ref={first} className="field" type="password" placeholder="Passphrase" aria-label="Passphrase"
        autoComplete="off" spellCheck={false} readOnly={busy} aria-invalid={firstInvalid || undefined}
        aria-describedby={error ? errorId : undefined} />
      <div hidden={!oldAsked}>
        <p className="dialog-text">{vaultTexts.oldAsked}</p>
        <input ref={second} className="field" type="password" placeholder="This PC’s passphrase" aria-label="This PC’s passphrase"
          autoComplete="off" spellCheck={false} readOnly={busy} aria-invalid={error === vaultTexts.wrongOld || undefined} />
      </div>
      {onThisPc && (
        <DialogButton className="btn btn-ghost" busy={busy} onClick={onThisPc}>
          Unlock with this PC’s key
        </DialogButton>
      )}
      {error && <p id={errorId} className="dialog-error" role="alert">{error}</p>}
      </div>
      <div className="actions">
        {keeps && <DialogButton busy={busy} onClick={keep}>Keep this PC’s key</DialogButton>}
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Unlocking…' : 'Unlock'}</button>
      </div>
    </DialogFrame>
  )
}
