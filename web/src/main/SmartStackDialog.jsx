// Makes or edits a smart stack: a saved, filtered view across the open
// stacks, with a tab of its own. Its sort, view and tag are kept as they are.
import { useRef, useState } from 'react'
import { capChars } from '../format/chars.js'
import { smartStackSave } from '../shell/commands.js'
import { streamFilters } from '../stream/stream_texts.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'

const NAME_MAX = 80
const PERIODS = [['anytime', 'Any time'], ['week', 'This week (Monday onward)'], ['month', 'This month']]

/** `initial`: the smart stack to edit ({id, name, filter, period, sort, view, tag}) or null for a new one. */
export function SmartStackDialog({ initial, onSaved, onClose }) {
  const [name, setName] = useState(initial?.name ?? '')
  const [filter, setFilter] = useState(initial?.filter ?? 'todo')
  const [period, setPeriod] = useState(initial?.period ?? 'anytime')
  const [busy, setBusy] = useState(false)
  const [problem, setProblem] = useState(null)
  const running = useRef(false)

  const save = async () => {
    if (running.current) return
    if (name.trim() === '') { setProblem('Give this smart stack a name.'); return }
    running.current = true
    setBusy(true)
    const input = {
      name, filter, period, sort: initial?.sort ?? 'newest', view: initial?.view ?? 'stream',
      ...(initial?.tag != null ? { tag: initial.tag } : {}),
    }
    try {
      onSaved(await smartStackSave({ id: initial?.id ?? null, input }))
    } catch (error) {
      setProblem(error.message)
    } finally {
      running.current = false
      setBusy(false)
    }
  }

  return (
    <DialogFrame title={initial ? 'Edit smart stack' : 'New smart stack'} busy={busy} onSubmit={save} onCancel={onClose}>
      <div className="body flex flex-col gap-3">
        <p className="dialog-text">A saved view across your open stacks. Notes stay in their original stacks.</p>
        <label className="dialog-field">Name
          <input className="field" value={name} disabled={busy} autoComplete="off" spellCheck={false}
            onChange={(e) => { setName(capChars(e.target.value, NAME_MAX)); setProblem(null) }} />
        </label>
        <label className="dialog-field">Show
          <select className="tselect" value={filter} disabled={busy} onChange={(e) => setFilter(e.target.value)}>
            {streamFilters.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </label>
        <label className="dialog-field">Created
          <select className="tselect" value={period} disabled={busy} onChange={(e) => setPeriod(e.target.value)}>
            {PERIODS.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </label>
        {problem && <p className="dialog-error" role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton busy={busy} onClick={onClose}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? 'Saving…' : 'Save smart stack'}</button>
      </div>
    </DialogFrame>
  )
}
