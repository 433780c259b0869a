// The select-mode bar and its popovers: colour, tags and move.
import { Archive, ArrowRightLeft, Palette, Pin, Tag, Trash2 } from 'lucide-react'
import { useCallback, useEffect, useRef, useState } from 'react'
import { PaperColorDots } from '../capture/CaptureBox.jsx'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { TagDot } from '../ui/marks.jsx'
import { splitTagNames } from './bulk_logic.js'

const WIDTHS = { color: 290, tags: 280, move: 200 }

function TagsPopover({ open, close, onTag }) {
  const [text, setText] = useState('')
  const tags = useQuery(reads.tagList(), ['tags'])
  const typed = text.toLowerCase()
  const existing = tags.read.status === 'ready'
    ? tags.read.value.filter((t) => t.name.toLowerCase().includes(typed)).slice(0, 8) : []
  const give = (names) => { if (names.length > 0) { close(true); onTag(names) } }
  return (
    <AnchoredPopover open={open} close={close} label="Add tags" role="dialog" width={WIDTHS.tags}>
      <input
        className="field" autoFocus aria-label="Add a tag to every note" placeholder="Add a tag to every note"
        autoComplete="off" spellCheck={false} value={text} onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); give(splitTagNames(text)) } }}
      />
      {existing.length > 0 && (
        <div className="chips popover-chips" role="group" aria-label="Existing tags">
          {existing.map((t) => (
            <button key={t.id} type="button" className="chip" onClick={() => give([t.name])}>
              <TagDot color={t.color} />{t.name}
            </button>
          ))}
        </div>
      )}
    </AnchoredPopover>
  )
}

// The shared colour (undefined when the notes' colours differ), whose dot
// takes the focus as the popover opens: the no-colour dot for a mix.
function BulkColorDots({ color, onChange, onRandom }) {
  const box = useRef(null)
  useEffect(() => { box.current?.querySelector('[role=radio][tabindex="0"]')?.focus() }, [])
  return (
    <div ref={box}>
      <PaperColorDots value={color ?? null} mixed={color === undefined} onChange={onChange} onRandom={onRandom} />
    </div>
  )
}

export function BulkBar({
  count, busy, allPinned, color, otherStacks, deletes,
  onPin, onColor, onRandomColor, onTag, onMove, onArchive, onTrash, onMerge, onVault, onCancel,
}) {
  const [popover, setPopover] = useState(null) // {kind, place}
  // The first stack takes the focus as the menu opens, not at every draw of the bar.
  const focusOnMount = useCallback((el) => el?.focus(), [])
  const buttons = { color: useRef(null), tags: useRef(null), move: useRef(null) }
  const inert = busy || count === 0
  const toggle = (kind, event) => {
    if (popover?.kind === kind) { setPopover(null); return }
    setPopover({ kind, place: placeUnderAnchor(event.currentTarget, WIDTHS[kind]) })
  }
  const close = (refocus) => {
    const kind = popover?.kind
    setPopover(null)
    if (refocus && kind) buttons[kind].current?.focus()
  }
  const act = (fn) => () => { if (!inert) fn() }
  const opened = (kind) => (popover?.kind === kind ? popover.place : null)
  return (
    <div className={`bulkbar${busy ? ' is-busy' : ''}`} aria-busy={busy}>
      <span role="status">{`${new Intl.NumberFormat('en-US').format(count)} selected`}</span>
      <button type="button" className="btn" aria-disabled={inert || undefined} onClick={act(onPin)}>
        <Pin className="icon icon-sm" aria-hidden="true" />{allPinned ? 'Unpin' : 'Pin'}
      </button>
      <button ref={buttons.color} type="button" className="btn" aria-haspopup="dialog" aria-expanded={!!opened('color')} aria-disabled={inert || undefined}
        onClick={(e) => { if (!inert) toggle('color', e) }}>
        <Palette className="icon icon-sm" aria-hidden="true" />Color
      </button>
      <AnchoredPopover open={opened('color')} close={close} label="Paper color" role="dialog" width={WIDTHS.color}>
        <BulkColorDots color={color} onChange={(c) => { close(true); onColor(c) }} onRandom={() => { close(true); onRandomColor() }} />
      </AnchoredPopover>
      <button ref={buttons.tags} type="button" className="btn" aria-haspopup="dialog" aria-expanded={!!opened('tags')} aria-disabled={inert || undefined}
        onClick={(e) => { if (!inert) toggle('tags', e) }}>
        <Tag className="icon icon-sm" aria-hidden="true" />Tag
      </button>
      {opened('tags') && <TagsPopover open={opened('tags')} close={close} onTag={onTag} />}
      <button ref={buttons.move} type="button" className="btn" aria-haspopup="menu" aria-expanded={!!opened('move')}
        aria-disabled={inert || otherStacks.length === 0 || undefined}
        onClick={(e) => { if (!inert && otherStacks.length > 0) toggle('move', e) }}>
        <ArrowRightLeft className="icon icon-sm" aria-hidden="true" />Move to stack
      </button>
      <AnchoredPopover open={opened('move')} close={close} label="Move to" width={WIDTHS.move} onKeyDown={(e, el) => moveMenuFocus(e, el)}>
        <div className="menu-scroll">
          {otherStacks.map((s, i) => (
            <button key={s.id} type="button" role="menuitem" className="chip menu-chip" ref={i === 0 ? focusOnMount : undefined}
              title={s.name} onClick={() => { close(true); onMove(s) }}><span className="menu-text">{s.name}</span></button>
          ))}
        </div>
      </AnchoredPopover>
      <button type="button" className="btn" aria-disabled={inert || undefined} onClick={act(onArchive)}>
        <Archive className="icon icon-sm" aria-hidden="true" />Archive
      </button>
      <button type="button" className="btn" aria-disabled={inert || undefined} onClick={act(onTrash)}>
        <Trash2 className="icon icon-sm" aria-hidden="true" />{deletes ? 'Delete…' : 'Trash'}
      </button>
      <button type="button" className="btn" disabled={busy || count < 2} onClick={onMerge}>Merge…</button>
      <button type="button" className="btn" disabled={busy || count === 0} onClick={onVault}>Vault…</button>
      <button type="button" className="btn cancel" onClick={onCancel}>Cancel <kbd>Esc</kbd></button>
    </div>
  )
}
