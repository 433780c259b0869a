// The import screen's one message: a problem (with Try again when checking
// failed) or a notice, marked with the Vault's state.
import { Lock, LockOpen, TriangleAlert } from 'lucide-react'

export function ImportMessage({ message, vaultOpen, onDismiss }) {
  const isProblem = message.tone === 'problem'
  const Icon = isProblem ? TriangleAlert : vaultOpen ? LockOpen : Lock
  return (
    <div className={isProblem ? 'banner' : 'notice'} role={isProblem ? 'alert' : 'status'}>
      <Icon className="icon icon-sm" aria-hidden="true" style={isProblem ? { color: 'var(--danger)' } : undefined} />
      <span><b>{message.lead}</b>{message.text ? ` ${message.text}` : ''}</span>
      <button type="button" className="btn" onClick={onDismiss}>{message.retry ? 'Try again' : 'Dismiss'}</button>
    </div>
  )
}
