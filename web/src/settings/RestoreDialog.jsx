// The question before a restore: what goes back, which stacks then catch up
// with the drive, the undo snapshot, and what happens to the Vault.
import { useEffect, useState } from 'react'
import { stackList, syncStatus } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { quoted, snapshotName, syncedStackName, syncNote } from './backup_text.js'

// The sync note needs both the syncing stacks (the status rows that have a
// drive; the others stay on this PC) and how many stacks there are; a failed
// question leaves the note out rather than guess.
function useSyncNote() {
  const [note, setNote] = useState(null)
  useEffect(() => {
    let live = true
    Promise.all([syncStatus(), stackList({ includeArchived: true })])
      .then(([status, stacks]) => {
        const rows = status?.stacks ?? []
        const names = rows.filter((row) => row.drive != null).map((row) => syncedStackName(row, rows))
        if (live) setNote(syncNote(names, stacks.length))
      })
      .catch(() => {})
    return () => { live = false }
  }, [])
  return note
}

export function RestoreDialog({ snapshot, named, busy, onRestore, onCancel }) {
  const sync = useSyncNote()
  return (
    <DialogFrame title="Restore this backup?" busy={busy} onSubmit={() => { if (!busy) onRestore() }} onCancel={onCancel} width={440}>
      <div className="body">
        <p className="dialog-text">
          {named
            ? `This backup is from ${snapshotName(snapshot)}.`
            : `This backup’s folder, ${quoted(snapshot.id)}, has a name Quillory didn’t give it, so there’s no telling when it was taken.`}
        </p>
        <p className="dialog-text">Every note, stack, tag and setting goes back to how it was then, except the backup settings on this page. Anything you’ve added or changed since goes.</p>
        {sync && <p className="dialog-text">{sync}</p>}
        <p className="dialog-text">Quillory backs up how things are now first, so you can undo this.</p>
        <p className="dialog-text">The Vault locks, and its passphrase is the one it had then. A note you’ve sealed since then comes back as it was then, not sealed.</p>
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Restoring…' : 'Restore'}</button>
      </div>
    </DialogFrame>
  )
}
