// Select mode's actions on the selected notes: pin, colour, tags, move,
// archive, trash or delete for good, and merge, each sent as one command (or
// one per colour group) with the stream notice it leaves.
import { useRef, useState } from 'react'
import { readPaperPick, pickPaperColors, writePaperPick } from '../capture/paper.js'
import { noteArchive, noteBulk, noteMerge, noteRestore, noteTrash, noteUnarchive, notesByIds } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { BulkBar } from './BulkBar.jsx'
import { streamNoticeTexts } from '../notices/short_titles.js'
import { allPinned, colorTargets, groupByColor, pinChange, sharedColor } from './bulk_logic.js'
import { problemText } from './card_host.js'
import { anyDraft, SealBatchDialog } from './SealBatchDialog.jsx'

const CHUNK = 200

// Where each note comes from, grouped as {stackId: [ids]}.
async function originStacks(ids, smart, stackId) {
  if (!smart) return { [stackId]: ids }
  const out = {}
  for (let i = 0; i < ids.length; i += CHUNK) {
    const part = ids.slice(i, i + CHUNK)
    const notes = await notesByIds({ ids: part })
    if (notes.length < part.length) throw { code: 'not_found', message: 'Some of those notes are gone.' }
    for (const n of notes) (out[n.stackId] ??= []).push(n.id)
  }
  return out
}

export function BulkActions({ rows, selected, stackId, smart, stacks, preferences, say, editGuard, onLeave }) {
  const [busy, setBusy] = useState(false)
  const [dialog, setDialog] = useState(null) // {kind: 'delete'|'merge'|'seal', ids, back, draftWritten}
  const running = useRef(false)
  const ids = selected.map((r) => r.id)
  const n = ids.length
  const deletes = preferences?.trashRetention === 'immediate'
  const settle = async () => (editGuard.current ? editGuard.current({ end: true }) : true)

  const bulk = async (sentence, work) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    try {
      await work()
    } catch (error) {
      say({ tone: 'problem', text: problemText(sentence, error) })
    } finally {
      running.current = false
      setBusy(false)
    }
  }
  const send = (targets, action) => (targets.length === 0 ? Promise.resolve() : noteBulk({ ids: targets, action }))

  const onPin = () => bulk('Couldn’t change the selected pins.', () => {
    const { pinned, ids: targets } = pinChange(selected)
    return send(targets, { kind: 'pin', pinned })
  })
  const onColor = (color) => bulk('Couldn’t color those notes.', () => send(colorTargets(selected, color), { kind: 'color', color }))
  const onRandomColor = () => bulk('Couldn’t color those notes.', async () => {
    const { method, last } = readPaperPick()
    const { picks, last: used } = pickPaperColors(rows, ids, method, last)
    writePaperPick({ last: used })
    for (const group of groupByColor(picks)) await send(group.ids, { kind: 'color', color: group.color })
  })
  const onTag = (names) => bulk('Couldn’t tag those notes.', () => send(ids, { kind: 'addTags', names }))

  const onMove = async (stack) => {
    if (!(await settle())) return
    let origins
    try {
      origins = await originStacks(ids, smart, stackId)
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t read the notes’ original stacks.', error) })
      return
    }
    await bulk('Couldn’t move those notes.', async () => {
      await send(ids, { kind: 'move', stackId: stack.id })
      say({
        tone: 'done', text: streamNoticeTexts.moved(n, stack.name),
        undo: async () => {
          say(null)
          try {
            for (const [origin, back] of Object.entries(origins)) await send(back, { kind: 'move', stackId: origin })
          } catch (error) {
            say({ tone: 'problem', text: problemText('Couldn’t bring those notes back.', error) })
          }
        },
      })
    })
  }

  const undoWith = (bringBack) => async () => {
    say(null)
    try {
      await bringBack({ ids })
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t bring those notes back.', error) })
    }
  }

  const onArchive = async () => {
    if (!(await settle())) return
    try {
      await noteArchive({ ids })
      say({ tone: 'done', text: streamNoticeTexts.archived(n), undo: undoWith(noteUnarchive), opens: 'archived', left: ids })
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t archive those notes.', error) })
    }
  }

  const askDelete = () => setDialog({ kind: 'delete', ids, back: document.activeElement })
  const onTrash = async () => {
    if (deletes) { askDelete(); return }
    if (!(await settle())) return
    try {
      await noteTrash({ ids, onlyTrash: true })
      say({ tone: 'done', text: streamNoticeTexts.trashed(n), undo: undoWith(noteRestore), opens: 'trash', left: ids })
    } catch (error) {
      if (error.code === 'trash_would_purge') askDelete()
      else say({ tone: 'problem', text: problemText('Couldn’t delete those notes.', error) })
    }
  }
  const deleteForGood = async (targets) => {
    setDialog(null)
    try {
      await noteTrash({ ids: targets })
      say({ tone: 'done', text: streamNoticeTexts.purged(targets.length) })
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t delete those notes.', error) })
    }
  }

  const merge = async (targets) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    try {
      if (!(await settle())) return
      try {
        await noteMerge({ ids: targets })
        setDialog(null)
        onLeave()
        say({ tone: 'done', text: 'Merged into a new note. The originals are in Archive.', fades: true })
      } catch (error) {
        setDialog(null)
        say({ tone: 'problem', text: problemText('Couldn’t merge those notes.', error) })
      }
    } finally {
      running.current = false
      setBusy(false)
    }
  }

  const onVault = async () => {
    if (running.current) return
    const back = document.activeElement
    const before = anyDraft(ids)
    if (!(await settle())) return
    setDialog({ kind: 'seal', ids, back, draftWritten: before || anyDraft(ids) })
  }
  const sealed = (text, stays) => {
    setDialog(null)
    onLeave()
    say({ tone: 'done', text, ...(stays ? { stays: true } : {}) })
  }

  const closeDialog = () => {
    const back = dialog?.back
    setDialog(null)
    setTimeout(() => back?.focus?.(), 0)
  }

  return (
    <>
      <BulkBar
        count={n} busy={busy} allPinned={allPinned(selected)} color={sharedColor(selected)}
        otherStacks={(stacks ?? []).filter((s) => smart || s.id !== stackId)} deletes={deletes}
        onPin={onPin} onColor={onColor} onRandomColor={onRandomColor} onTag={onTag} onMove={onMove}
        onArchive={onArchive} onTrash={onTrash}
        onMerge={() => setDialog({ kind: 'merge', ids, back: document.activeElement })}
        onVault={onVault} onCancel={onLeave}
      />
      {dialog?.kind === 'delete' && (
        <DialogFrame title={streamNoticeTexts.purgeQuestion(dialog.ids.length)} onCancel={closeDialog} onSubmit={() => deleteForGood(dialog.ids)}>
          <div className="body">
            <p className="dialog-text">Settings &gt; General keeps no deleted notes, so these skip the Trash. There is no undo.</p>
          </div>
          <div className="actions">
            <button type="button" className="btn" onClick={closeDialog}>Cancel</button>
            <button type="submit" className="btn btn-primary">Delete for good</button>
          </div>
        </DialogFrame>
      )}
      {dialog?.kind === 'seal' && (
        <SealBatchDialog ids={dialog.ids} draftWritten={dialog.draftWritten} onCancel={closeDialog} onDone={sealed} />
      )}
      {dialog?.kind === 'merge' && (
        <DialogFrame title={`Merge ${dialog.ids.length} notes?`} busy={busy} onCancel={closeDialog} onSubmit={() => merge(dialog.ids)}>
          <div className="body">
            <p className="dialog-text">Create one note in the current reading order, with all text, formatting, pictures, and tags. The originals move to Archive.</p>
            <p className="dialog-text">Notes in the Vault cannot be merged.</p>
          </div>
          <div className="actions">
            <DialogButton busy={busy} onClick={closeDialog}>Cancel</DialogButton>
            <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Merging…' : 'Merge notes'}</button>
          </div>
        </DialogFrame>
      )}
    </>
  )
}
