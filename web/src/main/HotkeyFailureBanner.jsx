// The banner that says a global hotkey does nothing (another program holds
// its chord, it repeats the other one, or it cannot be registered), and
// whether the user has put it away for this status.
import { TriangleAlert } from 'lucide-react'
import { useCallback, useState } from 'react'
import { chordText } from '../settings/chords.jsx'
import { dismissHotkeyBanner, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

const PICK = 'Pick a different one in Settings > General.'
const NAMES = { pop: 'Pop', paste: 'Paste to pop' }

/** The banner's lines for a hotkey status {pop, paste}, pop first. */
export function hotkeyLines(status) {
  const lines = []
  for (const which of ['pop', 'paste']) {
    const failure = status?.[which]
    if (!failure) continue
    const c = chordText(failure.chord)
    if (failure.reason === 'taken') lines.push(`${c} is taken by another app. ${PICK}`)
    else if (failure.reason === 'duplicate') lines.push(`Pop and Paste to pop can’t both be ${c}, so ${NAMES[which]} has no hotkey. ${PICK}`)
    else lines.push(`Quillory can’t use ${c}, so ${NAMES[which]} has no hotkey. ${PICK}`)
  }
  return lines
}

/** The hotkey status read, and whether the banner shows for it; `dismiss` puts it away. */
export function useHotkeyBanner(hotkeysRead) {
  const dismissedQ = useQuery(reads.hotkeyBannerDismissed(), [], ['hotkey-status'])
  const [dismissedText, setDismissedText] = useState(null)
  const status = hotkeysRead.status === 'ready' ? hotkeysRead.value : null
  const text = status ? JSON.stringify(status) : null
  const away = dismissedQ.read.status === 'ready' && dismissedQ.read.value === true
  const shows = !!(status && (status.pop || status.paste)) && text !== dismissedText && !away
  const dismiss = useCallback(() => {
    setDismissedText(text)
    dismissHotkeyBanner().catch(() => {})
  }, [text])
  return { status, shows, dismiss }
}

export function HotkeyFailureBanner({ status, onOpenSettings, onDismiss }) {
  const lines = hotkeyLines(status)
  if (lines.length === 0) return null
  return (
    <div className="banner hotkey-banner" role="alert">
      <TriangleAlert className="icon icon-sm" aria-hidden="true" style={{ color: 'var(--danger)' }} />
      <div className="hotkey-lines">{lines.map((line) => <span key={line}>{line}</span>)}</div>
      <div className="banner-actions">
        <button type="button" className="btn" onClick={onOpenSettings}>Open Settings</button>
        <button type="button" className="btn" onClick={onDismiss}>Dismiss</button>
      </div>
    </div>
  )
}
