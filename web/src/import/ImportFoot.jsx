// The screen's foot: the Vault note when paragraphs go into a locked or
// unset Vault, the summary line, Cancel, and the one primary button
// (Import, Importing…, Done).
import { Lock } from 'lucide-react'
import { countLabel } from '../ui/counts.js'
import { importableFiles, importTotals } from './import_model.js'
import { importSumText } from './import_texts.js'

export function ImportFoot({ phase, entries, rereading, checkFailed, vaultOpen, vaultState, onCancel, onImport, onDone }) {
  const preview = phase === 'preview'
  const totals = importTotals(entries)
  const importable = importableFiles(entries).length
  const sum = importSumText({ phase, rereading, totals, checkFailed, vaultOpen })
  const primaryText = phase === 'done' ? 'Done' : phase === 'importing' ? 'Importing…'
    : preview && importable > 0 ? `Import ${countLabel(importable, 'file', 'files')}` : 'Import'
  const primaryDisabled = phase === 'reading' || phase === 'importing' || rereading || (preview && importable === 0)
  return (
    <div className="import-foot">
      {preview && totals && totals.vaulted > 0 && !vaultOpen && (
        <span className="import-note">
          <Lock className="icon icon-sm" aria-hidden="true" />
          {`${countLabel(totals.vaulted, 'paragraph goes', 'paragraphs go')} into the Vault. ${vaultState === 'notSetUp'
            ? 'The Vault isn’t set up yet, so Import sets it up first.' : 'It’s locked, so Import asks you to unlock it first.'}`}
        </span>
      )}
      <span className="import-sum" aria-live="polite">{sum ?? ''}</span>
      {phase !== 'done' && (
        <button type="button" className="btn" disabled={phase === 'importing'} onClick={onCancel}>
          Cancel <kbd>Esc</kbd>
        </button>
      )}
      <button type="button" className="btn btn-primary" disabled={primaryDisabled}
        onClick={() => (phase === 'done' ? onDone() : onImport())}>{primaryText}</button>
    </div>
  )
}
