// The Tags page: every tag with its note count and colour, renamed, folded
// into another tag or deleted; focus follows the work.
import { useEffect, useRef, useState } from 'react'
import { PaperColorDots } from '../capture/CaptureBox.jsx'
import { tagKey } from '../card/card_text.js'
import { areaBundles } from '../shell/areas.js'
import { reads, tagSetColor } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { TagDot } from '../ui/marks.jsx'
import { LoadFailureBanner, ProblemBanner, SettingsPanel } from './controls.jsx'
import { notesCount } from './StacksPage.jsx'
import { TagActionDialog } from './TagActionDialog.jsx'
import { useSavedSetting } from './useSavedSetting.js'

function TagRow({ row, alone, onSaved, onAsk }) {
  const { tag } = row
  const color = useSavedSetting({
    saved: tag.color ?? null,
    save: (value) => tagSetColor({ id: tag.id, color: value }),
    onSaved: (answer) => { if (answer?.id) onSaved(answer); return null },
  })
  return (
    <>
      <div className="srow tag-row" data-tag={tagKey(tag.name)}>
        <div className="lbl">
          <b className="tag-name" title={`#${tag.name}`}><TagDot color={color.value} />{`#${tag.name}`}</b>
          <span>{notesCount(row.count)}</span>
        </div>
        <PaperColorDots label={`Color for #${tag.name}`} value={color.value ?? null} onChange={color.choose} />
        <button type="button" className="btn" data-do="rename" aria-label={`Rename #${tag.name}`} onClick={(e) => onAsk('rename', row, e.currentTarget)}>Rename…</button>
        <button type="button" className="btn" data-do="merge" aria-label={`Merge #${tag.name} into another tag`}
          aria-disabled={alone || undefined} title={alone ? 'There’s no other tag to merge it into.' : undefined}
          onClick={(e) => { if (!alone) onAsk('merge', row, e.currentTarget) }}>Merge into…</button>
        <button type="button" className="btn" data-do="delete" aria-label={`Delete #${tag.name}`} onClick={(e) => onAsk('delete', row, e.currentTarget)}>Delete</button>
      </div>
      {color.problem && <ProblemBanner>{color.problem}</ProblemBanner>}
    </>
  )
}

export function TagsPage({ startTag = null }) {
  const list = useQuery(reads.tagListWithCounts(), areaBundles.tagCounts)
  const [filter, setFilter] = useState('')
  const [ask, setAsk] = useState(null) // {kind, row, back}
  const [focusTo, setFocusTo] = useState(() => (startTag ? { name: startTag, button: 'rename', start: true } : null))
  const field = useRef(null)

  const rows = list.read.status === 'ready' ? list.read.value ?? [] : []
  const wanted = tagKey(filter.trim())
  const shown = rows.filter((r) => tagKey(r.tag.name).includes(wanted))

  useEffect(() => {
    // After a change, the list read before it does not show the new name yet.
    if (!focusTo || list.read.status !== 'ready' || list.read === focusTo.before) return
    setFocusTo(null)
    // After the dialog has gone: its focus trap would take the focus back.
    setTimeout(() => {
      if (focusTo.button === 'field') { field.current?.focus(); return }
      const el = field.current?.closest('.spanel')?.querySelector(`.tag-row[data-tag="${CSS.escape(tagKey(focusTo.name))}"] [data-do="${focusTo.button}"]`)
      if (el) { el.scrollIntoView?.({ block: 'nearest' }); el.focus() } else if (!focusTo.start) field.current?.focus()
    }, 0)
  }, [focusTo, list.read])

  const done = (result) => {
    setAsk(null)
    const before = list.read
    if (result.kind === 'delete') setFocusTo({ button: 'field', before })
    else setFocusTo({ name: result.name, button: result.kind === 'merge' ? 'merge' : 'rename', before })
    list.refetch()
  }
  const cancel = () => {
    const back = ask?.back
    setAsk(null)
    setTimeout(() => back?.focus?.(), 0)
  }
  const replaceTag = (tag) => list.replace(rows.map((r) => (r.tag.id === tag.id ? { ...r, tag } : r)))

  return (
      <SettingsPanel title="Tags" lead="Every tag your notes carry. Give one a color, rename it, fold it into another, or delete it.">
        {list.read.status === 'failed' && <LoadFailureBanner what="your tags" message={list.read.error.message} onRetry={list.refetch} />}
        <input ref={field} className="field tag-filter" aria-label="Filter tags" placeholder="Filter tags" autoComplete="off"
          spellCheck={false} value={filter} onChange={(e) => setFilter(e.target.value)} />
        {list.read.status === 'ready' && rows.length === 0 && <p className="settings-empty">No tags yet. Type #word in a note you pop, or use a card’s Tag button.</p>}
        {rows.length > 0 && shown.length === 0 && <p className="settings-empty">{`No tag has “${filter.trim()}” in its name.`}</p>}
        {shown.map((row) => (
          <TagRow key={row.tag.id} row={row} alone={rows.length === 1} onSaved={replaceTag}
            onAsk={(kind, r, back) => setAsk({ kind, row: r, back })} />
        ))}
        {ask && <TagActionDialog ask={ask} tags={rows} onDone={done} onCancel={cancel} />}
      </SettingsPanel>
  )
}
