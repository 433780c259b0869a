// The status bar along the bottom of the main window: the open stack's note
// count, the Vault's state and time left, the open stack's sync state, the
// Claude mark, and the pop hotkey when its status is known.
import { MessageSquare, RefreshCw } from 'lucide-react'
import { formatCountdown, useMinuteClock } from '../notices/timers.js'
import { ChordKeys } from '../settings/chords.jsx'
import { syncStateWords } from '../sync/sync_text.js'

const grouped = new Intl.NumberFormat('en-US')
export const vaultWords = Object.freeze({ notSetUp: 'No Vault yet', locked: 'Vault locked', unlocked: 'Vault unlocked' })

/** The count text: counting, failed, or the number of notes in the stack. */
export function countText(count, note) {
  if (!count) return note ?? ''
  if (count.notes === undefined) return `Counting notes in ${count.stack}…`
  if (count.notes === null) return `Couldn’t count the notes in ${count.stack}`
  return `${grouped.format(count.notes)} ${count.notes === 1 ? 'note' : 'notes'} in ${count.stack}`
}

const TRAY = '· the tray still pops a note'

/** The pop hotkey's part: what the chord does, or why it does nothing. */
function PopHotkey({ chord, failure }) {
  if (!chord) return <span className="right">{`No Pop hotkey set ${TRAY}`}</span>
  const words = failure?.reason === 'taken' ? `is taken by another app ${TRAY}` : failure ? `didn’t register ${TRAY}` : 'pops a note from anywhere'
  return <span className="right"><span className="chord"><ChordKeys chord={chord} /></span> {words}</span>
}

/** The open stack's sync state; while it waits for the user, a button that asks. */
function SyncWords({ sync, onAsk }) {
  const timed = sync.state === 'synced' && !!sync.lastSynced && !Number.isNaN(Date.parse(sync.lastSynced))
  const now = useMinuteClock(timed)
  const words = syncStateWords(sync.state, sync.drive, sync.lastSynced, now)
  if (!words) return null
  return (
    <span className="status-sync">
      <RefreshCw className="icon icon-xs" aria-hidden="true" />
      {sync.state === 'waiting' && onAsk ? <button type="button" className="status-ask" onClick={onAsk}>{words}</button> : words}
    </span>
  )
}

export function StatusBar({ count, vault, vaultLeft, sync = null, onAsk, claude, note, popHotkey, hotkeys }) {
  return (
    <footer className="statusbar">
      <span>{countText(count, note)}</span>
      {vault && vaultWords[vault.state] && (
        <span>{vaultWords[vault.state]}{vault.state === 'unlocked' && vaultLeft != null ? ` · locks in ${formatCountdown(vaultLeft)}` : ''}</span>
      )}
      {sync && <SyncWords sync={sync} onAsk={onAsk} />}
      {claude && (
        <span className="status-claude"><MessageSquare className="icon icon-xs" aria-hidden="true" />Claude can see this stack</span>
      )}
      {popHotkey !== undefined && hotkeys && <PopHotkey chord={popHotkey} failure={hotkeys.pop} />}
    </footer>
  )
}
