// The status bar along the bottom of the main window: the open stack's note
// count, the Vault's state and time left, the Claude mark, and the pop
// hotkey when its status is known.
import { MessageSquare } from 'lucide-react'
import { formatCountdown } from '../notices/timers.js'

const grouped = new Intl.NumberFormat('en-US')
export const vaultWords = Object.freeze({ notSetUp: 'No Vault yet', locked: 'Vault locked', unlocked: 'Vault unlocked' })

/** The count text: counting, failed, or the number of notes in the stack. */
export function countText(count, note) {
  if (!count) return note ?? ''
  if (count.notes === undefined) return `Counting notes in ${count.stack}…`
  if (count.notes === null) return `Couldn’t count the notes in ${count.stack}`
  return `${grouped.format(count.notes)} ${count.notes === 1 ? 'note' : 'notes'} in ${count.stack}`
}

export function StatusBar({ count, vault, vaultLeft, claude, note }) {
  return (
    <footer className="statusbar">
      <span>{countText(count, note)}</span>
      {vault && vaultWords[vault.state] && (
        <span>{vaultWords[vault.state]}{vault.state === 'unlocked' && vaultLeft != null ? ` · locks in ${formatCountdown(vaultLeft)}` : ''}</span>
      )}
      {claude && (
        <span className="status-claude"><MessageSquare className="icon icon-xs" aria-hidden="true" />Claude can see this stack</span>
      )}
    </footer>
  )
}
