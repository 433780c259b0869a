// A page for the browser tests only (never part of the program's build): the
// capture area and the first open stack's notes as cards, over the real back
// end, with a plain list standing in for the stream.
import { StrictMode, useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { createRoot } from 'react-dom/client'
import { CaptureArea } from '../../capture/CaptureArea.jsx'
import { NoticeLine } from '../../notices/NoticeLine.jsx'
import { notesByIds, reads, stackList, streamIndex } from '../../shell/commands.js'
import { onDataChanged } from '../../shell/events.js'
import { useQuery } from '../../shell/query.js'
import { areaBundles } from '../../shell/areas.js'
import NoteCard from '../NoteCard.jsx'
import { createNoteActions } from '../note_actions.js'
import '../../styles/index.css'

function CardsPage() {
  const [stacks, setStacks] = useState([])
  const [rows, setRows] = useState([])
  const [notes, setNotes] = useState({})
  const [notice, setNotice] = useState(null)
  const [editing, setEditing] = useState(null)
  const [expanded, setExpanded] = useState({})
  const general = useQuery(reads.generalSettings(), areaBundles.generalSettings)
  const preferences = general.read.status === 'ready' ? general.read.value : null
  const state = useRef({})
  const stack = stacks[0] ?? null
  state.current = { stacks, rows, notes, stack }
  const generation = useRef(0)

  const load = useCallback(async () => {
    const list = await stackList({ includeArchived: false })
    setStacks(list)
    if (!list[0]) return
    const index = await streamIndex({ query: { stackId: list[0].id } })
    const found = index.rows.length ? await notesByIds({ ids: index.rows.map((r) => r.id) }) : []
    setRows(index.rows)
    setNotes(Object.fromEntries(found.map((n) => [n.id, n])))
  }, [])

  useEffect(() => {
    load()
    // A test may hold the page still, to act on cards whose notes changed behind them.
    const off = onDataChanged((p) => { if (!window.__cardsHeld && ['notes', 'tags', 'stacks'].includes(p?.area)) load() })
    return () => { off.then((u) => u()) }
  }, [load])

  const host = useMemo(() => {
    const actions = createNoteActions({
      say: setNotice,
      stamp: () => ++generation.current,
      land: (note) => setNotes((all) => ({ ...all, [note.id]: note })),
      cachedNote: (id) => state.current.notes[id] ?? null,
      rows: () => state.current.rows,
      stackName: () => state.current.stack?.name ?? '',
      stacks: () => state.current.stacks,
      currentStackId: () => state.current.stack?.id ?? null,
      isSmart: () => false,
      settle: async () => (state.current.handle ? state.current.handle.settle() : 'saved'),
      endEditing: (id) => setEditing((e) => (e?.id === id ? null : e)),
      focusCard: (id) => document.querySelector(`article.card[data-id="${CSS.escape(id)}"]`)?.focus(),
      passThrough: {
        select: () => {},
        edit: (id, point) => setEditing({ id, point }),
        doneEditing: (id, focus) => {
          setEditing((e) => (e?.id === id ? null : e))
          if (focus !== false) requestAnimationFrame(() => document.querySelector(`article.card[data-id="${CSS.escape(id)}"]`)?.focus())
        },
        saving: () => (note) => setNotes((all) => ({ ...all, [note.id]: note })),
        editor: (handle) => { state.current.handle = handle },
        showTag: (name) => setNotice({ tone: 'done', text: `Filter #${name}` }),
      },
    })
    return actions
  }, [])

  return (
    <div className="window">
      <main className="stage" id="stage" aria-label="Notes">
        <CaptureArea stackId={stack?.id ?? null} mirrorDraft />
        {/* The cards speak in stream notices; the shared notice line reads their tone as its kind. */}
        <NoticeLine notice={notice ? { ...notice, kind: notice.tone } : null} onDismiss={() => setNotice(null)} time={null} />
        <div className="scroll" style={{ padding: '0 16px 30px' }}>
          {/* The stream's own layout is not part of this page; a plain column stands in. */}
          <div className="stream" style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
            {rows.map((row) => (
              <NoteCard key={row.id} preferences={preferences} row={row} dated={false}
                entry={notes[row.id] ? { status: 'ready', row: notes[row.id] } : null}
                now={new Date()} expanded={!!expanded[row.id]}
                onToggle={(id) => setExpanded((x) => ({ ...x, [id]: !x[id] }))}
                editing={editing?.id === row.id} editPoint={editing?.id === row.id ? editing.point : null}
                selected={false} vaultUnlocked={false} revealed={null} host={host} />
            ))}
          </div>
        </div>
      </main>
    </div>
  )
}

createRoot(document.getElementById('root')).render(<StrictMode><CardsPage /></StrictMode>)
