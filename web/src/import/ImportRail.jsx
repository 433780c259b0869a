// The list of files in an import of more than one, each with its state.
import { Ban, FileText, TriangleAlert } from 'lucide-react'
import { countLabel } from '../ui/counts.js'
import { baseName, railState } from './import_model.js'

const RAIL_ICONS = { error: TriangleAlert, attention: TriangleAlert, out: Ban, plain: FileText }

export function ImportRail({ entries, current, vaultOpen, stacks, onChoose }) {
  return (
    <nav className="snav import-rail" aria-label="Files in this import">
      <div className="rgroup">{countLabel(entries.length, 'file', 'files')}</div>
      {entries.map((e) => {
        const state = railState(e, vaultOpen, stacks)
        const Icon = RAIL_ICONS[state.tone]
        const active = e === current
        const tone = state.tone === 'error' ? ' is-error' : state.tone === 'attention' ? ' is-attention' : ''
        return (
          <button key={e.preview.key} type="button" className={active ? 'is-active' : undefined} aria-current={active || undefined}
            onClick={() => onChoose(e.preview.key)}>
            <Icon className={`icon icon-sm${tone}`} aria-hidden="true" />
            <span className="import-railtext">
              <span className="import-railname">{baseName(e.preview.path)}</span>
              <span className="import-railsub">{state.text}</span>
            </span>
          </button>
        )
      })}
    </nav>
  )
}
