// Gives the Vault a new passphrase. The three fields are read only when
// submitted and emptied at once, and again when the dialog goes.
import { useEffect, useId, useRef, useState } from 'react'
import { vaultChangePassphrase } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { useLiveFlag } from '../vault/useLiveFlag.js'
import { emptyFields, longEnough, MIN_PASSPHRASE, takeField, vaultTexts } from '../vault/vault_texts.js'

const CURRENT_FIRST = 'Type the current passphrase first.'

export function ChangePassphraseDialog({ onChanged, onCancel }) {
  const [busy, setBusy] = useState(false)
  const [problem, setProblem] = useState(null)
  const current = useRef(null)
  const fresh = useRef(null)
  const again = useRef(null)
  const live = useLiveFlag()
  const hintId = useId()
  const problemId = useId()
  useEffect(() => () => emptyFields(current, fresh, again), [])

  const refuse = (text, field) => {
    setProblem(text)
    setTimeout(() => field.current?.focus(), 0)
  }

  const submit = async () => {
    if (busy) return
    const oldPassphrase = takeField(current)
    const newPassphrase = takeField(fresh)
    const repeat = takeField(again)
    if (oldPassphrase === '') { refuse(CURRENT_FIRST, current); return }
    if (!longEnough(newPassphrase)) { refuse(vaultTexts.tooShort, fresh); return }
    if (newPassphrase !== repeat) { refuse(vaultTexts.noMatch, fresh); return }
    setBusy(true)
    setProblem(null)
    try {
      await vaultChangePassphrase({ oldPassphrase, newPassphrase })
      if (live.current) onChanged(null)
    } catch (error) {
      if (!live.current) return
      if (error.code === 'scrub_failed') { onChanged(error.message); return }
      if (error.code === 'invalid_input') refuse(vaultTexts.tooShort, fresh)
      else refuse(error.code === 'wrong_passphrase' ? vaultTexts.wrongUnlock : error.message, current)
    } finally {
      if (live.current) setBusy(false)
    }
  }

  const currentBad = problem === vaultTexts.wrongUnlock || problem === CURRENT_FIRST
  const newBad = problem === vaultTexts.tooShort || problem === vaultTexts.noMatch
  const field = (ref, label, extra = {}) => (
    <input ref={ref} className="field" type="password" placeholder={label} aria-label={label} autoComplete="off"
      spellCheck={false} readOnly={busy} {...extra} />
  )
  return (
    <DialogFrame title="Change the passphrase" busy={busy} onSubmit={submit} onCancel={() => { if (!busy) onCancel() }}>
      <div className="body">
        {field(current, 'Current passphrase', { 'aria-invalid': currentBad || undefined })}
        {field(fresh, 'New passphrase', {
          'aria-invalid': newBad || undefined,
          'aria-describedby': problem ? `${hintId} ${problemId}` : hintId,
        })}
        <input ref={again} className="field" type="password" placeholder="Type the new one again" aria-label="Type the new passphrase again"
          autoComplete="off" spellCheck={false} readOnly={busy} />
        <p id={hintId} className="dialog-text">{`At least ${MIN_PASSPHRASE} characters.`}</p>
        <p className="dialog-text">Your notes get a new key, so the old passphrase won’t open anything you seal from now on. A backup or any older copy of your notes still opens with it, for what it held then.</p>
        {problem && <p id={problemId} className="dialog-error" role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Changing…' : 'Change passphrase'}</button>
      </div>
    </DialogFrame>
  )
}
