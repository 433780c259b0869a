// The question before a theme package is installed: what it is, who made it,
// and on an id collision whether to replace the installed theme or keep both.
// Every text from the package goes in as text.
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { collisionText } from './theme_actions_text.js'

export function ImportThemeDialog({ preview, busy, problem, onInstall, onCancel }) {
  const { manifest, collision, builtIn } = preview
  const clash = collisionText({ collision, builtIn })
  const submit = () => { if (!busy) onInstall(collision ? 'keepBoth' : 'reject') }
  return (
    <DialogFrame title={`Import ${manifest.name}?`} busy={busy} onSubmit={submit} onCancel={onCancel} width={440}>
      <div className="body">
        <p className="dialog-text">{manifest.description || 'A theme for Quillory.'}</p>
        <p className="dialog-text">{`By ${manifest.author?.name ?? ''} · Version ${manifest.version}`}</p>
        {clash && <p className="dialog-text">{clash}</p>}
        {problem && <p className="dialog-text lead" role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onCancel}>Cancel</DialogButton>
        {collision && !builtIn && <DialogButton busy={busy} onClick={() => onInstall('replace')}>Replace</DialogButton>}
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>
          {busy ? 'Importing…' : collision ? 'Keep both' : 'Import theme'}
        </button>
      </div>
    </DialogFrame>
  )
}
