// The Stacks page: every stack in tab order, each renamed, coloured, given
// a theme, moved (by its buttons or by dragging its grip), shown to Claude
// or archived; archived stacks come back from here; new stacks start here.
import { ArchiveRestore, Archive, ChevronDown, ChevronUp, GripVertical } from 'lucide-react'
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { PaperColorDots } from '../capture/CaptureBox.jsx'
import { useLapsingNotice } from '../notices/lapsing.js'
import { NoticeLine, noticeDurations } from '../notices/NoticeLine.jsx'
import { areaBundles } from '../shell/areas.js'
import { themeChoices } from '../appearance/theme_list.js'
import { useInstalledThemeIds, useInstalledThemes } from '../shell/appearance.js'
import { reads, stackCreate, stackReorder, stackUpdate } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel, SwitchControl } from './controls.jsx'
import { useSavedSetting } from './useSavedSetting.js'

const grouped = new Intl.NumberFormat('en-US')
export const notesCount = (n) => (n === 1 ? '1 note' : `${grouped.format(n ?? 0)} notes`)
const DRAG_START_PX = 5
const problem = (text) => ({ kind: 'problem', text })

/** The ids in `order` with the one at `from` moved to `to`. */
export function moved(order, from, to) {
  if (from < 0 || to < 0 || to >= order.length || from === to) return order
  const next = order.slice()
  const [id] = next.splice(from, 1)
  next.splice(to, 0, id)
  return next
}

function useStackField(row, field, patchOf, onSaved) {
  return useSavedSetting({
    saved: row.stack[field] ?? null,
    save: (value) => stackUpdate({ id: row.stack.id, patch: patchOf(value) }),
    onSaved: (stack) => { onSaved(stack); return null },
  })
}

function StackRow({ row, themes, first, last, onSaved, onArchive, onMove, onGrip }) {
  const { stack } = row
  const [text, setText] = useState(null)
  const name = useStackField(row, 'name', (value) => ({ name: value }), onSaved)
  const color = useStackField(row, 'color', (value) => ({ color: value == null ? { op: 'clear' } : { op: 'set', value } }), onSaved)
  const theme = useStackField(row, 'theme', (value) => ({ theme: value == null ? { op: 'clear' } : { op: 'set', value } }), onSaved)
  const claude = useStackField(row, 'claude', (value) => ({ claude: value }), onSaved)
  const commit = () => {
    if (text == null) return
    const trimmed = text.trim()
    setText(null)
    if (trimmed !== stack.name) name.choose(trimmed)
  }
  const problems = [...new Set([name.problem, color.problem, theme.problem, claude.problem].filter(Boolean))]
  return (
    <>
      <div className="srow stack-row" data-stack-id={stack.id}>
        <span className="cursor-grab touch-none stack-grip" title={`Drag to move ${stack.name}`} aria-hidden="true"
          onPointerDown={(e) => onGrip(e, stack.id)}>
          <GripVertical className="icon icon-sm" />
        </span>
        <div className="lbl stack-name">
          <input className="field" aria-label={`Name of ${stack.name}`} autoComplete="off" spellCheck={false}
            value={text ?? name.value ?? ''} title={name.value ?? ''}
            onChange={(e) => setText(e.target.value)} onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'Enter') { e.preventDefault(); commit() }
              if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setText(null) }
            }} />
          <span>{notesCount(row.count)}</span>
        </div>
        <PaperColorDots label={`Color for ${stack.name}`} value={color.value ?? null} onChange={color.choose} />
        <select className="tselect" aria-label={`Theme for ${stack.name}`} value={theme.value ?? ''}
          onChange={(e) => theme.choose(e.target.value === '' ? null : e.target.value)}>
          <option value="">Use the app’s theme</option>
          {themes.map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
        </select>
        <button type="button" className="ibtn" aria-label={`Move ${stack.name} up`} aria-disabled={first || undefined}
          onClick={() => { if (!first) onMove(stack.id, -1) }}><ChevronUp className="icon icon-sm" aria-hidden="true" /></button>
        <button type="button" className="ibtn" aria-label={`Move ${stack.name} down`} aria-disabled={last || undefined}
          onClick={() => { if (!last) onMove(stack.id, 1) }}><ChevronDown className="icon icon-sm" aria-hidden="true" /></button>
        <span className="stack-claude">
          Visible to Claude
          <SwitchControl label={`Visible to Claude: ${stack.name}`} on={!!claude.value} onChange={claude.choose} />
        </span>
        <button type="button" className="btn" aria-label={`Archive ${stack.name}`} onClick={() => onArchive(stack)}>
          <Archive className="icon icon-sm" aria-hidden="true" />Archive
        </button>
      </div>
      {problems.length > 0 && <ProblemBanner>{problems.join(' ')}</ProblemBanner>}
    </>
  )
}

function NewStackRow({ onMade }) {
  const [text, setText] = useState('')
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const field = useRef(null)
  const make = async () => {
    if (busy) return
    const name = text.trim()
    if (name === '') { setError('Give the stack a name first.'); field.current?.focus(); return }
    setBusy(true)
    try {
      onMade(await stackCreate({ new: { name, color: null, theme: null } }))
      setText('')
      setError(null)
    } catch (failure) {
      setError(`Couldn’t make that stack. ${failure.message}`)
    } finally {
      setBusy(false)
      field.current?.focus()
    }
  }
  return (
    <>
      <SettingRow title="New stack" help="It goes at the end of the tabs. Give it a color or a theme in its own row.">
        <input ref={field} className="field stack-new-field" aria-label="Name for a new stack" placeholder="Work, Recipes, Hardware…"
          autoComplete="off" spellCheck={false} readOnly={busy} value={text} onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); make() } }} />
        <button type="button" className="btn" aria-disabled={busy || undefined} onClick={make}>New stack</button>
      </SettingRow>
      {error && <ProblemBanner>{error}</ProblemBanner>}
    </>
  )
}

export function StacksPage({ stacks, noticeTime }) {
  const list = useQuery(reads.stackListWithCounts({ includeArchived: true }), areaBundles.stackCounts)
  const appearance = useQuery(reads.appearanceSettings(), ['appearance'])
  useInstalledThemeIds()
  const installed = useInstalledThemes()
  const [notice, setNotice] = useState(null)
  const [pending, setPending] = useState(null) // ids while a move is under way
  const sends = useRef(0)
  const drag = useRef(null)
  const listRef = useRef(null)

  const rows = list.read.status === 'ready' ? list.read.value ?? [] : []
  const open = rows.filter((r) => r.stack.archivedAt == null)
  // "Archived Work." goes once Work is open again (brought back below, say).
  const openStacks = useMemo(() => (list.read.status === 'ready' ? list.read.value ?? [] : [])
    .filter((r) => r.stack.archivedAt == null).map((r) => r.stack), [list.read])
  const dismiss = useCallback((gone) => setNotice((n) => (n === gone ? null : n)), [])
  useLapsingNotice(notice, openStacks, dismiss)
  const archived = rows.filter((r) => r.stack.archivedAt != null)
  const byId = new Map(open.map((r) => [r.stack.id, r]))
  const shown = pending ? pending.map((id) => byId.get(id)).filter(Boolean) : open
  const themes = themeChoices(installed)

  const replaceRow = (stack) => list.replace(rows.map((r) => (r.stack.id === stack.id ? { ...r, stack } : r)))

  const send = async (ids) => {
    const number = ++sends.current
    setPending(ids)
    try {
      await stackReorder({ ids })
      if (number !== sends.current) return
      const order = new Map(ids.map((id, i) => [id, i]))
      list.replace([...open.slice().sort((a, b) => order.get(a.stack.id) - order.get(b.stack.id)), ...archived])
      setPending(null)
    } catch (error) {
      if (number !== sends.current) return
      setPending(null)
      setNotice(problem(`Couldn’t move that stack. ${error.message}`))
    }
  }
  const moveBy = (id, step) => {
    const ids = shown.map((r) => r.stack.id)
    const at = ids.indexOf(id)
    const next = moved(ids, at, at + step)
    if (next !== ids) send(next)
  }

  const onGrip = (event, id) => {
    if (event.button !== 0 || !event.isPrimary) return
    drag.current = { pointer: event.pointerId, startY: event.clientY, id, started: false, start: shown.map((r) => r.stack.id), order: null }
  }
  const onPointerMove = (event) => {
    const d = drag.current
    if (!d || event.pointerId !== d.pointer) return
    if (!d.started) {
      if (Math.abs(event.clientY - d.startY) < DRAG_START_PX || d.start.length < 2) return
      d.started = true
      listRef.current?.setPointerCapture?.(event.pointerId)
    }
    const others = [...listRef.current.querySelectorAll('.stack-row')].filter((el) => el.dataset.stackId !== d.id)
    const before = others.find((el) => { const r = el.getBoundingClientRect(); return r.top + r.height / 2 > event.clientY })
    const rest = d.start.filter((x) => x !== d.id)
    const at = before ? rest.indexOf(before.dataset.stackId) : rest.length
    d.order = [...rest.slice(0, at), d.id, ...rest.slice(at)]
    setPending(d.order)
  }
  const endDrag = (event, cancelled) => {
    const d = drag.current
    if (!d || event.pointerId !== d.pointer) return
    drag.current = null
    if (!d.started) return
    const changed = d.order && d.order.join() !== d.start.join()
    if (cancelled || !changed) { setPending(null); return }
    send(d.order)
  }

  // A press released away from the list never reaches it: the window hears
  // every release, so a press that did not become a drag is let go.
  const endRef = useRef(endDrag)
  endRef.current = endDrag
  useEffect(() => {
    const up = (e) => endRef.current(e, false)
    const cancel = (e) => endRef.current(e, true)
    window.addEventListener('pointerup', up)
    window.addEventListener('pointercancel', cancel)
    return () => {
      window.removeEventListener('pointerup', up)
      window.removeEventListener('pointercancel', cancel)
    }
  }, [])

  const archive = (stack) => stacks.archive(stack.id, setNotice)
  const bringBack = (stack) => stacks.unarchive(stack.id, stack.name, setNotice)

  const perStack = appearance.read.status === 'ready' ? appearance.read.value.themePerStack : true
  return (
    <SettingsPanel title="Stacks" lead="Every stack you have, in tab order. Rename one, give it a color or a theme of its own, move it, or put it away.">
      {list.read.status === 'failed' && <LoadFailureBanner what="your stacks" message={list.read.error.message} onRetry={list.refetch} />}
      <NoticeLine notice={notice} onDismiss={() => setNotice(null)} time={noticeDurations[noticeTime] ?? null} style={{ marginBottom: 12 }} />
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions */}
      <div ref={listRef} className="stack-rows" onPointerMove={onPointerMove}
        onLostPointerCapture={(e) => endDrag(e, false)}>
        {shown.map((row, i) => (
          <StackRow key={row.stack.id} row={row} themes={themes} first={i === 0} last={i === shown.length - 1}
            onSaved={replaceRow} onArchive={archive} onMove={moveBy} onGrip={onGrip} />
        ))}
      </div>
      {perStack === false && (
        <p className="settings-note">Theme per stack is off, so every stack is drawn in the app’s theme. A stack keeps the theme you pick here for when you turn it on, in Appearance.</p>
      )}
      {archived.length > 0 && (
        <>
          <p className="settings-note">Archived stacks keep their notes. Bring one back and its tab returns.</p>
          {archived.map((row) => (
            <SettingRow key={row.stack.id} help={`Archived · ${notesCount(row.count)}`}
              title={<><span className="tab-swatch archived-swatch" style={row.stack.color ? { '--tab-color': `var(--c-${row.stack.color})` } : undefined} />{row.stack.name}</>}>
              <button type="button" className="btn" aria-label={`Bring back ${row.stack.name}`} onClick={() => bringBack(row.stack)}>
                <ArchiveRestore className="icon icon-sm" aria-hidden="true" />Bring back
              </button>
            </SettingRow>
          ))}
        </>
      )}
      <NewStackRow onMade={(stack) => list.replace([...open, { stack, count: 0 }, ...archived])} />
    </SettingsPanel>
  )
}
