// The Import & export page: the way into the text import screen, one stack
// as text with its companion file, and the rich exports.
import { useState } from 'react'
import { openImport } from '../capture/quick_capture.js'
import { exportRich, exportStackText, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { exportedText } from './backup_text.js'
import { SettingRow, SettingsPanel, StatusLine } from './controls.jsx'
import { readExportPalette } from './export_palette.js'

const FORMATS = [['md', 'Markdown'], ['html', 'HTML'], ['pdf', 'PDF'], ['zip', 'Everything as ZIP']]
const PDF_VAULT = 'Choose Markdown, HTML, or ZIP to export Vault entries. PDF cannot guarantee that the print engine leaves no cached secret.'

/** The stack to preselect: the current one when it is listed, else the first. */
export const preselected = (stacks, currentStackId) => (
  stacks.some((s) => s.id === currentStackId) ? currentStackId : stacks[0]?.id ?? null)

const Problem = ({ text }) => (text ? <p role="alert" className="field-problem">{text}</p> : null)

function StackListFailure({ query }) {
  return (
    <div className="banner" role="alert">
      <span>{query.read.error.message}</span>
      <button type="button" className="btn" onClick={query.refetch}>Retry</button>
    </div>
  )
}

function StackSelect({ label, query, empty, value, disabled, onChange }) {
  const stacks = query.read.status === 'ready' ? query.read.value : []
  const shown = query.read.status === 'loading' ? 'Loading stacks…' : stacks.length === 0 ? empty : null
  return (
    <select className="tselect" aria-label={label} value={shown ? '' : value ?? ''} disabled={disabled || !!shown}
      onChange={(event) => onChange(event.target.value)}>
      {shown ? <option value="">{shown}</option> : stacks.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
    </select>
  )
}

// A chosen stack outlives list refreshes only while it is still listed.
function useChosenStack(query, currentStackId) {
  const [chosen, setChosen] = useState(null)
  const stacks = query.read.status === 'ready' ? query.read.value : []
  const stackId = stacks.some((s) => s.id === chosen) ? chosen : preselected(stacks, currentStackId)
  return [stackId, setChosen]
}

export function StackTextExport({ currentStackId }) {
  const query = useQuery(reads.stackList({ includeArchived: false }), ['stacks'])
  const [stackId, setStackId] = useChosenStack(query, currentStackId)
  const [busy, setBusy] = useState(false)
  const [status, setStatus] = useState(null)
  const [problem, setProblem] = useState(null)

  const run = async () => {
    if (busy || !stackId) return
    setBusy(true)
    setStatus(null)
    setProblem(null)
    try {
      setStatus(exportedText(await exportStackText({ stackId }), true))
    } catch (error) {
      setProblem(error?.message ?? String(error))
    } finally {
      setBusy(false)
    }
  }

  return (
    <>
      <SettingRow title="Export a stack as text" help="Active notes, oldest first. Vault entries, Archive, and Trash stay out. A companion file preserves note boundaries for re-import.">
        <div className="export-controls">
          <StackSelect label="Stack to export" query={query} empty="No open stacks" value={stackId} disabled={busy} onChange={setStackId} />
          <button type="button" className="btn" disabled={busy || !stackId} onClick={run}>{busy ? 'Exporting…' : 'Export text…'}</button>
        </div>
      </SettingRow>
      {query.read.status === 'failed' && <StackListFailure query={query} />}
      <StatusLine text={status} label="Text export" />
      <Problem text={problem} />
    </>
  )
}

export function RichExport({ currentStackId }) {
  const query = useQuery(reads.stackList({ includeArchived: true }), ['stacks'])
  const [stackId, setStackId] = useChosenStack(query, currentStackId)
  const [format, setFormat] = useState('md')
  const [spans, setSpans] = useState(false)
  const [includeVault, setIncludeVault] = useState(false)
  const [asking, setAsking] = useState(false)
  const [busy, setBusy] = useState(false)
  const [status, setStatus] = useState(null)
  const [problem, setProblem] = useState(null)

  const send = async (confirmed) => {
    setAsking(false)
    setBusy(true)
    try {
      const options = {
        stackId: format === 'zip' ? null : stackId, format, spans, palette: readExportPalette(), includeVault, confirmed,
      }
      setStatus(exportedText(await exportRich({ options }), false))
    } catch (error) {
      setProblem(error?.message ?? String(error))
    } finally {
      setBusy(false)
    }
  }

  const start = () => {
    if (busy || (!stackId && format !== 'zip')) return
    setStatus(null)
    setProblem(null)
    if (includeVault && format === 'pdf') { setProblem(PDF_VAULT); return }
    if (includeVault) { setAsking(true); return }
    send(false)
  }

  return (
    <>
      <SettingRow title="Rich exports" help="Active notes, oldest first. ZIP includes every stack with metadata, Markdown, text, and attachments.">
        <div className="export-controls">
          <StackSelect label="Stack for rich export" query={query} empty="No stacks" value={stackId} disabled={busy || format === 'zip'} onChange={setStackId} />
          <select className="tselect" aria-label="Rich export format" value={format} disabled={busy} onChange={(event) => setFormat(event.target.value)}>
            {FORMATS.map(([value, text]) => <option key={value} value={value}>{text}</option>)}
          </select>
          <button type="button" className="btn" disabled={busy || (!stackId && format !== 'zip')} onClick={start}>{busy ? 'Exporting…' : 'Export…'}</button>
        </div>
      </SettingRow>
      {query.read.status === 'failed' && <StackListFailure query={query} />}
      <SettingRow title="Markdown formatting" help="Plain Markdown is portable. HTML spans also retain fonts, sizes, colors, and highlights.">
        <select className="tselect" aria-label="Markdown formatting" value={spans ? 'spans' : 'plain'} disabled={busy}
          onChange={(event) => setSpans(event.target.value === 'spans')}>
          <option value="plain">Plain Markdown</option>
          <option value="spans">Markdown with HTML</option>
        </select>
      </SettingRow>
      <SettingRow title="Include Vault entries" help="Requires an unlocked Vault. The selected export file will be unencrypted; choose a new filename. Vault entries support Markdown, HTML, and ZIP; PDF keeps them out.">
        <input type="checkbox" aria-label="Include Vault entries in rich export" checked={includeVault} disabled={busy}
          onChange={(event) => { setIncludeVault(event.target.checked); setAsking(false) }} />
      </SettingRow>
      {asking && (
        <div className="banner" role="alert">
          <span>This file will contain unencrypted Vault entries. Anyone who can read the file can read them.</span>
          <div className="banner-actions">
            <button type="button" className="btn" onClick={() => send(true)}>Export unencrypted entries…</button>
            <button type="button" className="btn" onClick={() => setAsking(false)}>Cancel</button>
          </div>
        </div>
      )}
      <StatusLine text={status} label="Rich export" />
      <Problem text={problem} />
    </>
  )
}

export function ImportExportPage({ currentStackId = null }) {
  return (
    <SettingsPanel title="Import & export" lead="Notes are yours. Get them in, get them out.">
      <SettingRow title="Import" help="From plain text files.">
        <button type="button" className="btn" onClick={() => openImport({ from: 'picker' })}>Import text files…</button>
      </SettingRow>
      <StackTextExport currentStackId={currentStackId} />
      <RichExport currentStackId={currentStackId} />
    </SettingsPanel>
  )
}
