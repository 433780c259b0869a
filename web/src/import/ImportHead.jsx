// The review's head: the title, how many files and paragraphs, the order
// switch, and the warning when the files hold possible secrets.
import { Key } from 'lucide-react'
import { countLabel } from '../ui/counts.js'

export function ImportHead({ entries, newestAtTop, rereading, onSwitchOrder }) {
  const failed = entries.filter((e) => e.preview.error).length
  const pieces = entries.reduce((n, e) => n + e.pieces.length, 0)
  return (
    <div className="import-head">
      <div className="grow">
        <h1 id="import-title">Import text files</h1>
        <p className="lead">
          {countLabel(entries.length, 'file', 'files')}
          {failed > 0 && ` (${countLabel(failed, 'couldn’t be read', 'couldn’t be read')})`}
          {`, ${countLabel(pieces, 'paragraph', 'paragraphs')}. Nothing is written until you press Import.`}
        </p>
      </div>
      <div className="import-order">
        <div className="lbl">
          <b id="import-newest-label">Newest paragraph at the top</b>
          <span>Off: the last paragraph in a file is its newest.</span>
        </div>
        <button type="button" className="switch" role="switch" aria-checked={newestAtTop} aria-labelledby="import-newest-label"
          disabled={rereading} onClick={onSwitchOrder} />
      </div>
    </div>
  )
}

export function SecretsNotice({ entries }) {
  const secrets = entries.reduce((n, e) => n + e.pieces.reduce((m, p) => m + (p.check?.secretLike?.length ?? 0), 0), 0)
  if (secrets === 0) return null
  return (
    <div className="notice">
      <Key className="icon icon-sm" aria-hidden="true" style={{ color: 'var(--warn)' }} />
      <span>
        <b>{`This import contains ${countLabel(secrets, 'possible secret', 'possible secrets')}.`}</b>
        {' They’re masked until you press Show, and flagged on their paragraphs. Nothing goes into the Vault unless you press Vault this.'}
      </span>
    </div>
  )
}
