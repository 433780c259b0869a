// Seals the selected notes in one batch: the Vault is set up or unlocked
// first, then the user confirms. Either every note is sealed or none.
import { useEffect, useState } from 'react'
import { clearDraft, DRAFTS_OFF_TEXT, noteDraftName, readDraft } from '../capture/drafts.js'
import { vaultNotes, vaultStatus } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { VaultSetupDialog } from '../vault/VaultSetupDialog.jsx'
import { VaultUnlockDialog } from '../vault/VaultUnlockDialog.jsx'
import { useLiveFlag } from '../vault/useLiveFlag.js'

const CLEANUP_UNFINISHED = 'The notes were sealed, but cleanup did not finish. Close Quillory, then reopen it to retry cleanup.'

/** Whether any of the notes has a card draft in local storage. */
export const anyDraft = (ids) => ids.some((id) => readDraft(noteDraftName(id)) != null)

export function SealBatchDialog({ ids, draftWritten, onCancel, onDone }) {
  const [stage, setStage] = useState('checking') // checking | setup | unlock | confirm
  const [checkError, setCheckError] = useState(null)
  const [error, setError] = useState(null)
  const [busy, setBusy] = useState(false)
  const live = useLiveFlag()

  useEffect(() => {
    vaultStatus().then((status) => {
      if (!live.current) return
      setStage(status?.state === 'unlocked' ? 'confirm' : status?.state === 'notSetUp' ? 'setup' : 'unlock')
    }, (failure) => { if (live.current) setCheckError(failure.message) })
  }, [live])

  if (stage === 'setup') return <VaultSetupDialog onCreated={() => setStage('confirm')} onCancel={onCancel} />
  if (stage === 'unlock') return <VaultUnlockDialog onUnlocked={() => setStage('confirm')} onCancel={onCancel} />

  const draftsSentence = () => {
    let removed = false
    for (const id of ids) {
      const name = noteDraftName(id)
      if (readDraft(name) != null) { clearDraft(name); removed = true }
    }
    return removed || draftWritten ? ` ${DRAFTS_OFF_TEXT}` : ''
  }

  const submit = async () => {
    if (busy || stage !== 'confirm') return
    setBusy(true)
    setError(null)
    try {
      const answer = await vaultNotes({ ids })
      const drafts = draftsSentence()
      const backup = answer?.backupNotRefreshed ? ' Today’s backup could not be refreshed.' : ''
      onDone(`${answer?.count ?? ids.length} notes sealed.${backup}${drafts}`, drafts !== '')
    } catch (failure) {
      if (!live.current) return
      if (failure.code === 'scrub_failed') onDone(`${CLEANUP_UNFINISHED}${draftsSentence()}`, true)
      else if (failure.code === 'vault_locked') setStage('unlock')
      else setError(failure.message)
    } finally {
      if (live.current) setBusy(false)
    }
  }

  const checking = stage === 'checking'
  return (
    <DialogFrame title={`Seal ${ids.length} notes?`} busy={busy} onSubmit={submit} onCancel={onCancel}>
      <div className="body">
        <p className="dialog-text">All selected notes will go into the Vault with safe, masked labels. Their text and pictures will be removed from ordinary storage.</p>
        <p className="dialog-text">If any selected note cannot be sealed, none of the batch is sealed. Picture cleanup follows the saved batch; if cleanup cannot finish, the notes stay sealed and you will see a warning.</p>
        {checking && <p className="dialog-text" role="status">Checking the Vault…</p>}
        {(error || checkError) && <p className="dialog-error" role="alert">{error ?? checkError}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || checking || undefined}>{busy ? 'Sealing…' : 'Seal notes'}</button>
      </div>
    </DialogFrame>
  )
}
