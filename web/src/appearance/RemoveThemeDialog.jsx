// The question before a theme is removed: whether the app wears it and which
// stacks fall back to the app theme.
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
        <button type="button" className="btn" inert={busy || undefined} onClick={() => { if (!busy) onCancel() }}>Cancel</button>
        <button type="submit" className="btn btn-primary" disabled={busy}>{busy ? 'Removing…' : 'Remove theme'}</button>
      </div>
    </DialogFrame>
  )
}
