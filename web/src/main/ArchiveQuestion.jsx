// The question asked before a stack is archived (or a smart stack's tab is
// removed), wherever the user starts it: the tab's ×, its keys, the stack
// menu, or the Stacks page's Archive button.
import { DialogFrame } from '../ui/DialogFrame.jsx'

/** `name`: the stack's; `smart`: a smart stack's tab; `onConfirm` and `onCancel`. */
export function ArchiveQuestion({ name, smart = false, onConfirm, onCancel }) {
  return (
    <DialogFrame title={smart ? `Remove ${name}?` : `Archive ${name}?`} onCancel={onCancel} onSubmit={onConfirm}>
      <div className="body">
        <p className="dialog-text">{smart
          ? 'This takes the smart stack off the tabs. The notes it gathered stay where they are.'
          : 'Its notes are kept and stay searchable. The stack comes back from Settings > Stacks.'}</p>
      </div>
      <div className="actions">
        <button type="button" className="btn" onClick={onCancel}>Cancel</button>
        <button type="submit" className="btn btn-primary">{smart ? 'Remove' : 'Archive'}</button>
      </div>
    </DialogFrame>
  )
}
