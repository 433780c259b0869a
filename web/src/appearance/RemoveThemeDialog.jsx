// The question before a theme is removed: whether the app wears it and which
// stacks fall back to the app theme.
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { removeLeadText, stackLine } from './theme_actions_text.js'

export function RemoveThemeDialog({ question, busy, problem, onRemove, onCancel }) {
  const { name, added, references } = question
  const stacks = references.stacks ?? []
  return (
    <DialogFrame title={`Remove ${name}?`} busy={busy} onSubmit={() => { if (!busy) onRemove() }} onCancel={onCancel} width={440}>
      <div className="body">
        <p className="dialog-text">{removeLeadText(name, added)}</p>
        {references.app && <p className="dialog-text">The app uses this theme and will fall back to Basic.</p>}
        {stacks.length > 0 && (
          <>
            <p className="dialog-text">These stacks will use the app theme:</p>
            <ul className="dialog-text">{stacks.map((s) => <li key={s.id}>{stackLine(s)}</li>)}</ul>
          </>
        )}
        {problem && <p className="dialog-text lead" role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Removing…' : 'Remove theme'}</button>
      </div>
    </DialogFrame>
  )
}
