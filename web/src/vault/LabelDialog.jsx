// Names a sealed note: the label is all that search and the card show of
// it while the Vault is locked.
import { useId, useRef, useState } from 'react'
import { cleanLabel, labelProblem } from '../format/labels.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { useLiveFlag } from './useLiveFlag.js'

const LABEL_MAX = 80

export function LabelDialog({ title, action, busyAction, initial = '', submit, onCancel }) {
  const [text, setText] = useState(initial ?? '')
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const running = useRef(false)
  const live = useLiveFlag()
  const noteId = useId()
  const errorId = useId()

  const send = async () => {
    if (running.current) return
    const problem = labelProblem(text)
    if (problem) { setError(problem); return }
    running.current = true
    setBusy(true)
    try {
      const failure = await submit(cleanLabel(text))
      if (live.current && failure) setError(failure)
    } finally {
      running.current = false
      if (live.current) setBusy(false)
    }
  }

  return (
    <DialogFrame title={title} busy={busy} onSubmit={send} onCancel={onCancel}>
      <div className="body">
        <input className="field" placeholder="Label" aria-label="Label" autoComplete="off" spellCheck={false}
          readOnly={busy} aria-invalid={error != null || undefined} value={text}
          aria-describedby={error ? `${noteId} ${errorId}` : noteId}
          onFocus={(e) => e.target.select()} onChange={(e) => { setText(e.target.value); setError(null) }} />
        <p id={noteId} className="dialog-text">{`Search sees this label while the Vault is locked. Up to ${LABEL_MAX} characters.`}</p>
        {error && <p id={errorId} className="dialog-error" role="alert">{error}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? busyAction : action}</button>
      </div>
    </DialogFrame>
  )
}
