// What an import did: its counts, what needs another look, the backup it
// made, and where each file went.
import { Archive, Check, Copy, FileText, LockKeyhole, Save, Scissors, Trash, TriangleAlert } from 'lucide-react'
import { useEffect, useRef } from 'react'
import { countLabel } from '../ui/counts.js'
import { baseName } from './import_model.js'
import { importErrorText, snapshotTimeLabel } from './import_texts.js'

const itThem = (n) => (n === 1 ? 'it' : 'them')
const itThey = (n) => (n === 1 ? 'it' : 'they')

function Line({ icon: Icon, tone = 'plain', children }) {
  const cls = tone === 'attention' ? ' is-attention' : tone === 'error' ? ' is-error' : ''
  return (
    <li className={cls.trim() || undefined}>
      <Icon className={`icon icon-sm${cls}`} aria-hidden="true" />
      <span>{children}</span>
    </li>
  )
}

export function reportLines(report, stacks) {
  const lines = []
  const { created, updated, unchanged, skipped, vaulted, twinned, held, heldFiles, oversized, trashed, unlinked } = report
  lines.push(
    <Line key="totals" icon={Check}>
      <b>{countLabel(created, 'new note', 'new notes')}</b>
      {`, ${updated} updated, ${unchanged} unchanged${skipped > 0 ? `, ${skipped} skipped` : ''}.`}
    </Line>,
  )
  if (vaulted > 0) lines.push(<Line key="vaulted" icon={LockKeyhole}>{`${countLabel(vaulted, 'paragraph', 'paragraphs')} went into the Vault, sealed.`}</Line>)
  for (const f of report.files ?? []) {
    if (!f.stackUnarchived) continue
    const name = stacks.find((s) => s.id === f.stackId)?.name ?? 'That stack'
    lines.push(<Line key={`arch-${f.path}`} icon={Archive}>{`${name} was in the Archive. This import brought it back, so it’s in your tabs again.`}</Line>)
  }
  if (twinned > 0) {
    lines.push(
      <Line key="twinned" icon={Copy} tone="attention">
        {`${twinned === 1 ? '1 of the new notes may be a second copy of a note you already have. It came'
          : `${twinned} of the new notes may be second copies of notes you already have. They came`} from a file on hold, where Quillory couldn’t tell which note a paragraph belonged to. Look for two notes that say nearly the same thing.`}
      </Line>,
    )
  }
  if (held > 0) {
    lines.push(
      <Line key="held" icon={TriangleAlert} tone="attention">
        {`${countLabel(held, 'paragraph wasn’t', 'paragraphs weren’t')} imported: Quillory couldn’t be sure what to do with ${itThem(held)}, so ${itThey(held)} waited instead of guessing. Import ${held === 1 ? 'its file' : 'those files'} again to see why, and what gets ${itThem(held)} through.`}
      </Line>,
    )
  }
  if (heldFiles > 0) {
    lines.push(
      <Line key="heldFiles" icon={TriangleAlert} tone="attention">
        {`${countLabel(heldFiles, 'file is', 'files are')} on hold: Quillory couldn’t match a note you sealed to a paragraph in ${heldFiles === 1 ? 'it' : 'each'}, so it imported only the paragraphs it could place. Import ${heldFiles === 1 ? 'it' : 'them'} again to see what the rest need.`}
      </Line>,
    )
  }
  if (oversized > 0) {
    lines.push(
      <Line key="oversized" icon={Scissors} tone="attention">
        {`${countLabel(oversized, 'paragraph was', 'paragraphs were')} too long for one note, so nothing from ${itThem(oversized)} was imported. Split ${itThem(oversized)} and import again.`}
      </Line>,
    )
  }
  if (trashed > 0) {
    lines.push(
      <Line key="trashed" icon={Trash}>
        {`${countLabel(trashed, 'paragraph matches a note', 'paragraphs match notes')} in the Trash. ${trashed === 1 ? 'That note stays' : 'Those notes stay'} there; restore ${itThem(trashed)} to bring ${itThem(trashed)} back.`}
      </Line>,
    )
  }
  if (unlinked > 0) {
    lines.push(
      <Line key="unlinked" icon={FileText}>
        {`${countLabel(unlinked, 'paragraph is', 'paragraphs are')} no longer in ${unlinked === 1 ? 'its file' : 'their files'}. ${unlinked === 1 ? 'Its note stays where it is' : 'Their notes stay where they are'}.`}
      </Line>,
    )
  }
  for (const e of report.errors ?? []) {
    lines.push(
      <Line key={`err-${e.path}`} icon={TriangleAlert} tone="error">
        <b>{baseName(e.path)}</b>
        {`: nothing imported (${countLabel(e.chunks ?? 0, 'paragraph', 'paragraphs')}). ${importErrorText(e.error?.code, e.error?.message)}`}
      </Line>,
    )
  }
  return lines
}

function FileRow({ name, text, openName, stackId, onOpenStack }) {
  return (
    <div className="srow">
      <div className="lbl"><b>{name}</b><span>{text}</span></div>
      {stackId && <button type="button" className="btn" onClick={() => onOpenStack(stackId)}>{`Open ${openName}`}</button>}
    </div>
  )
}

export function ImportReportPanel({ report, planned = [], stacks = [], onOpenStack, onOpenBackups }) {
  const title = useRef(null)
  useEffect(() => { title.current?.focus() }, [])

  if (!report) {
    return (
      <section className="spanel import-panel" aria-labelledby="import-file-title">
        <h1 id="import-file-title" ref={title} tabIndex={-1}>Imported</h1>
        <p className="lead">Your notes are in their stacks.</p>
        <ul className="report-lines">
          <Line icon={Check}>The import finished, but Quillory couldn’t tidy up after sealing notes. It finishes that the next time the Vault locks, and nothing needs doing now.</Line>
          <Line icon={TriangleAlert} tone="attention">This import’s counts were lost with that step, so they aren’t shown here.</Line>
        </ul>
        <div className="notice">
          <Save className="icon icon-sm" aria-hidden="true" />
          <span>If this import made a backup, it’s in Settings &gt; Backups with today’s time.</span>
          <button type="button" className="btn" onClick={onOpenBackups}>Open Backups</button>
        </div>
        {planned.map((p) => {
          const name = p.stackId ? stacks.find((s) => s.id === p.stackId)?.name : p.newStackName
          const id = p.stackId ?? (name ? stacks.find((s) => s.name === name)?.id : null)
          return (
            <FileRow key={p.path} name={baseName(p.path)} text={name ? `Into ${name}` : 'Into its stack'}
              openName={name} stackId={name ? id : null} onOpenStack={onOpenStack} />
          )
        })}
      </section>
    )
  }

  const files = report.files?.length ?? 0
  const errors = report.errors?.length ?? 0
  const when = report.snapshot ? snapshotTimeLabel(report.snapshot) : null
  return (
    <section className="spanel import-panel" aria-labelledby="import-file-title">
      <h1 id="import-file-title" ref={title} tabIndex={-1}>
        {errors > 0 ? `Imported ${files} of ${files + errors} files` : `Imported ${countLabel(files, 'file', 'files')}`}
      </h1>
      <p className="lead">{errors > 0 ? 'One file needs another try. The rest are in their stacks.' : 'Your notes are in their stacks.'}</p>
      <ul className="report-lines">{reportLines(report, stacks)}</ul>
      <div className="notice">
        <Save className="icon icon-sm" aria-hidden="true" />
        {report.snapshot ? (
          <>
            <span>
              <b>Want this import back?</b>
              {` A backup from just before it${when ? ` (${when})` : ''} is in Settings > Backups. Restoring it puts every note back as it was then, so anything you change after this goes too.`}
            </span>
            <button type="button" className="btn" onClick={onOpenBackups}>Open Backups</button>
          </>
        ) : <span>This import made no backup of its own.</span>}
      </div>
      {(report.files ?? []).map((f) => {
        const stack = stacks.find((s) => s.id === f.stackId)
        const text = !stack ? 'Nothing from it made a note, so it went into no stack.'
          : `Into ${stack.name}${f.stackCreated ? ', a new stack' : ''}${f.stackUnarchived ? ', back from the Archive' : ''}`
        return <FileRow key={f.path} name={baseName(f.path)} text={text} openName={stack?.name} stackId={stack?.id} onOpenStack={onOpenStack} />
      })}
    </section>
  )
}
