// The Archive & Trash page: the notes that left their stacks (the 200 most
// recent of either list), with Put back, Delete now and Empty the Trash.
// One action runs at a time; each refetches the list when it ends.
import { useEffect, useRef, useState } from 'react'
import { toCommandError } from '../shell/bridge.js'
import { notePurge, noteRestore, noteUnarchive, reads, trashEmpty } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { LoadFailureBanner, ProblemBanner, SegmentedControl, SettingsPanel } from './controls.jsx'
import { removedDate, removedText, shownLine } from './removed_text.js'

const LIMIT = 200
const LISTS = [{ value: 'archived', text: 'Archived' }, { value: 'trash', text: 'Trash' }]
const GONE_STACK = 'A stack that has gone'
const notesWord = (n) => (n === 1 ? 'note' : 'notes')

export function ArchiveTrashPage({ list: startList = 'archived' }) {
  const [list, setList] = useState(startList === 'trash' ? 'trash' : 'archived')
  const trash = list === 'trash'
  const removed = useQuery(reads.notesRemoved({ trashed: trash, limit: LIMIT }), ['notes', 'vault'])
  const stacksQ = useQuery(reads.stackList({ includeArchived: true }), ['stacks'])
  const [busy, setBusy] = useState(false)
  const [problem, setProblem] = useState(null)
  const [askEmpty, setAskEmpty] = useState(false)
  const [asking, setAsking] = useState(null) // the row whose delete question is open
  const [refocus, setRefocus] = useState(null) // the row whose Delete now… gets the focus back
  const running = useRef(false)
  const box = useRef(null)

  useEffect(() => { setList(startList === 'trash' ? 'trash' : 'archived') }, [startList])

  const choose = (next) => {
    if (next === list) return
    setList(next)
    setAskEmpty(false)
    setAsking(null)
    setProblem(null)
  }

  // A failure shows the command's own message, which says what went wrong.
  const run = async (action) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    setProblem(null)
    try {
      await action()
    } catch (error) {
      setProblem(toCommandError(error).message)
    } finally {
      running.current = false
      setBusy(false)
      removed.refetch()
    }
  }

  const putBack = (id) => run(() => (trash ? noteRestore : noteUnarchive)({ ids: [id] }))
  const purge = (id) => run(async () => {
    setAsking(null)
    await notePurge({ ids: [id] })
  })
  const empty = () => run(async () => {
    setAskEmpty(false)
    await trashEmpty()
  })

  // Focus moves into a question when it opens, and back to its opener when it is kept.
  useEffect(() => {
    if (asking) box.current?.querySelector(`[data-focus="keep ${CSS.escape(asking)}"]`)?.focus()
  }, [asking])
  useEffect(() => {
    if (!refocus) return
    box.current?.querySelector(`[data-focus="delete ${CSS.escape(refocus)}"]`)?.focus()
    setRefocus(null)
  }, [refocus])
  useEffect(() => {
    if (askEmpty) box.current?.querySelector('[data-focus="keep all"]')?.focus()
  }, [askEmpty])

  const stackNames = new Map(stacksQ.read.status === 'ready' ? stacksQ.read.value.map((s) => [s.id, s.name]) : [])
  const read = removed.read
  const rows = read.status === 'ready' ? read.value.rows : []
  const total = read.status === 'ready' ? read.value.total : 0
  const more = read.status === 'ready' ? shownLine(rows.length, total) : null

  return (
    <SettingsPanel title="Archive & Trash" lead="Notes that left a stack, and the way back.">
      <div ref={box}>
        <SegmentedControl label="Which list" choices={LISTS} value={list} onChange={choose} />
        {problem && <ProblemBanner>{problem}</ProblemBanner>}
        {read.status === 'failed' && (
          <LoadFailureBanner what={trash ? 'the Trash' : 'archived notes'} message={read.error.message} onRetry={removed.refetch} />
        )}
        {read.status === 'loading' && <p className="removed-state" role="status">Looking…</p>}
        {read.status === 'ready' && total === 0 && (
          <p className="removed-state">{trash ? 'The Trash is empty.' : 'Nothing is archived.'}</p>
        )}
        {rows.length > 0 && (
          <ul className="removed-list" aria-label={trash ? 'Trashed notes' : 'Archived notes'}>
            {rows.map((row) => {
              const date = removedDate(trash ? row.deletedAt : row.archivedAt)
              const where = stackNames.get(row.stackId) ?? GONE_STACK
              return (
                <li key={row.id} className="srow removed-row">
                  <div className="lbl">
                    <b>{removedText(row)}</b>
                    <span>{date ? `${where} · ${trash ? 'trashed' : 'archived'} ${date}` : where}</span>
                  </div>
                  {asking === row.id ? (
                    <div className="removed-ask">
                      <span id={`delete-now-${row.id}`}>Delete this note for good? There is no undo.</span>
                      <button type="button" className="btn" disabled={busy} aria-describedby={`delete-now-${row.id}`}
                        onClick={() => purge(row.id)}>Delete for good</button>
                      <button type="button" className="btn" data-focus={`keep ${row.id}`} disabled={busy} aria-describedby={`delete-now-${row.id}`}
                        onClick={() => { setAsking(null); setRefocus(row.id) }}>Keep it</button>
                    </div>
                  ) : (
                    <div className="removed-actions">
                      <button type="button" className="btn" disabled={busy} onClick={() => putBack(row.id)}>Put back</button>
                      {trash && (
                        <button type="button" className="btn" data-focus={`delete ${row.id}`} disabled={busy}
                          onClick={() => { setAskEmpty(false); setAsking(row.id) }}>Delete now…</button>
                      )}
                    </div>
                  )}
                </li>
              )
            })}
          </ul>
        )}
        {more && <p className="removed-more">{more}</p>}
        {trash && total > 0 && (askEmpty ? (
          <ProblemBanner announce={false} actions={(
            <>
              <button type="button" className="btn" disabled={busy} onClick={empty}>{`Delete ${total} for good`}</button>
              <button type="button" className="btn" data-focus="keep all" disabled={busy} onClick={() => setAskEmpty(false)}>Keep them</button>
            </>
          )}>
            {`Empty the Trash? This deletes ${total} ${notesWord(total)} for good. There is no undo.`}
          </ProblemBanner>
        ) : (
          <button type="button" className="btn removed-empty" disabled={busy} onClick={() => { setAsking(null); setAskEmpty(true) }}>Empty the Trash…</button>
        ))}
        <p className="removed-foot">Putting a note back returns it to the stack it came from. A sealed note stays sealed: its label is all either list shows.</p>
      </div>
    </SettingsPanel>
  )
}
