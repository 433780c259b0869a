// A card's row of action buttons (pin, paper colour, tags, archive, trash,
// more) and their popovers: the paper colours, the tag editor, and the More
// menu with the copy formats, the note's kind, "Always show more", renaming
// a sealed note's label and moving to a stack.
// Only one popover is open per card; its button closes it again.
import { Archive, Check, Ellipsis, LockKeyhole, LockKeyholeOpen, Palette, Pin, Tag, Trash, X } from 'lucide-react'
import { memo, useEffect, useRef, useState } from 'react'
import { kindLabels } from '../capture/kinds.js'
import { PaperColorDots } from '../capture/CaptureBox.jsx'
import { nextPaperColor } from '../capture/paper.js'
import { noteUpdate, tagList } from '../shell/commands.js'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { TagDot } from '../ui/marks.jsx'
import { isLongText, kindsFor, tagKey } from './card_text.js'
import { CopyFormatMenu } from './CopyFormatMenu.jsx'

const WIDTHS = { color: 290, tags: 280, more: 200 }
const MAX_SUGGESTIONS = 8

export const CardActions = memo(function CardActions({ row, note, host, preferences }) {
  const [open, setOpen] = useState(null)
  const buttons = useRef({})
  const loaded = note != null
  const sealed = loaded && note.body == null
  const toggle = (which) => (event) => {
    if (which === 'tags' && !loaded) return
    if (open?.which === which) { setOpen(null); return }
    const place = placeUnderAnchor(event.currentTarget, WIDTHS[which])
    if (place) setOpen({ which, place })
  }
  const close = (refocus) => {
    const which = open?.which
    setOpen(null)
    const button = which ? buttons.current[which] : null
    if (refocus && button?.isConnected) button.focus()
  }
  const ref = (which) => (el) => { buttons.current[which] = el }
  const immediate = preferences?.trashRetention === 'immediate'
  return (
    <div className="card-actions">
      <button type="button" className="ibtn" aria-label={row.pinned ? 'Unpin' : 'Pin'} aria-pressed={!!row.pinned}
        onClick={() => host.pin(row)}>
        <Pin className="icon" aria-hidden="true" />
      </button>
      <button ref={ref('color')} type="button" className="ibtn" aria-label="Paper color" aria-haspopup="dialog"
        aria-expanded={open?.which === 'color'} onClick={toggle('color')}>
        <Palette className="icon" aria-hidden="true" />
      </button>
      <button ref={ref('tags')} type="button" className="ibtn" aria-label="Tag" aria-haspopup="dialog"
        aria-disabled={!loaded || undefined} onClick={toggle('tags')}>
        <Tag className="icon" aria-hidden="true" />
      </button>
      <button type="button" className="ibtn" aria-label={sealed ? 'Take out of the Vault' : 'Move to the Vault'}
        aria-disabled={!loaded || undefined} onClick={() => { if (loaded) host.vault(row.id, sealed) }}>
        {sealed ? <LockKeyholeOpen className="icon" aria-hidden="true" /> : <LockKeyhole className="icon" aria-hidden="true" />}
      </button>
      <button type="button" className="ibtn" aria-label="Archive" onClick={() => host.archive(row.id)}>
        <Archive className="icon" aria-hidden="true" />
      </button>
      <button type="button" className="ibtn" aria-label={immediate ? 'Delete' : 'Trash'} onClick={() => host.trash(row.id)}>
        <Trash className="icon" aria-hidden="true" />
      </button>
      <button ref={ref('more')} type="button" className="ibtn" aria-label="More" aria-haspopup="menu"
        aria-expanded={open?.which === 'more'} onClick={toggle('more')}>
        <Ellipsis className="icon" aria-hidden="true" />
      </button>
      {open?.which === 'color' && <PaperColorPopover place={open.place} close={close} row={row} host={host} />}
      {open?.which === 'tags' && note && <TagEditorPopover place={open.place} close={close} note={note} host={host} />}
      {open?.which === 'more' && <CardMoreMenu place={open.place} close={close} row={row} note={note} host={host} />}
    </div>
  )
})

export function PaperColorPopover({ place, close, row, host }) {
  const [shown, setShown] = useState(row.color ?? null)
  const box = useRef(null)
  useEffect(() => {
    box.current?.querySelector('[role=radio][aria-checked=true]')?.focus()
  }, [])
  const choose = (color) => {
    if (color !== shown) {
      setShown(color)
      host.setColor(row.id, color)
    }
  }
  return (
    <AnchoredPopover open={place} close={close} label="Paper color" role="dialog" width={WIDTHS.color}>
      {/* A click on a dot closes the popover; arrow keys only change the colour. */}
      <div ref={box} onClick={(e) => { if (e.target.closest('[role=radio]')) close(true) }}>
        <PaperColorDots value={shown} onChange={choose}
          onRandom={() => choose(nextPaperColor([...host.neighborColors(row.id), shown]))} />
      </div>
    </AnchoredPopover>
  )
}

/** The names a typed text adds: cut at commas, trimmed, without ones the note has or repeats. */
export function namesToAdd(text, existing) {
  const seen = new Set(existing.map((n) => tagKey(n).toLowerCase()))
  const out = []
  for (const part of String(text).split(',')) {
    const name = part.trim()
    const key = tagKey(name).toLowerCase()
    if (name === '' || seen.has(key)) continue
    seen.add(key)
    out.push(name)
  }
  return out
}

export function TagEditorPopover({ place, close, note, host }) {
  const [names, setNames] = useState(() => note.tags.map((t) => t.name))
  const [text, setText] = useState('')
  const [error, setError] = useState(null)
  const [allTags, setAllTags] = useState([])
  const field = useRef(null)
  const chain = useRef(Promise.resolve())
  const lastSaved = useRef(names)

  useEffect(() => {
    field.current?.focus()
    tagList().then((tags) => setAllTags(Array.isArray(tags) ? tags : []), () => {})
  }, [])

  const saveList = (list) => {
    setNames(list)
    setError(null)
    chain.current = chain.current.then(async () => {
      const failure = await host.setTags(note.id, list)
      if (failure == null) lastSaved.current = list
      else { setError(failure); setNames(lastSaved.current) }
    })
  }
  const add = (value) => {
    const more = namesToAdd(value, names)
    setText('')
    field.current?.focus()
    if (more.length) saveList([...names, ...more])
  }
  const colorOf = (name) => {
    const key = tagKey(name)
    return (allTags.find((t) => tagKey(t.name) === key) ?? note.tags.find((t) => tagKey(t.name) === key))?.color ?? null
  }
  const wanted = text.trim().toLowerCase()
  const have = new Set(names.map((n) => tagKey(n)))
  const suggestions = allTags.filter((t) => !have.has(tagKey(t.name)) && t.name.toLowerCase().includes(wanted)).slice(0, MAX_SUGGESTIONS)
  return (
    <AnchoredPopover open={place} close={close} label="Tags" role="dialog" width={WIDTHS.tags}>
      <div role="group" aria-label="This note’s tags" className="flex flex-wrap gap-2 mb-2">
        {names.map((name) => (
          <span key={name} className="tag" title={`#${name}`}>
            <TagDot color={colorOf(name)} />
            <span className="tag-text">{name}</span>
            <button type="button" className="tag-remove" aria-label={`Remove ${name}`}
              onClick={() => { field.current?.focus(); saveList(names.filter((n) => n !== name)) }}>
              <X className="icon icon-xs" aria-hidden="true" />
            </button>
          </span>
        ))}
      </div>
      <form onSubmit={(e) => { e.preventDefault(); add(text) }}>
        <input ref={field} className="field" placeholder="Add a tag" aria-label="Add a tag" autoComplete="off"
          spellCheck={false} value={text} onChange={(e) => setText(e.target.value)} />
      </form>
      {suggestions.length > 0 && (
        <div role="group" aria-label="Existing tags" className="flex flex-wrap gap-2 mt-2">
          {suggestions.map((t) => (
            <button key={t.id} type="button" className="chip" title={`#${t.name}`} onClick={() => add(t.name)}>
              <TagDot color={t.color} /><span className="tag-text">{t.name}</span>
            </button>
          ))}
        </div>
      )}
      {error && <p role="alert" style={{ color: 'var(--danger)', fontSize: 13 }}>{error}</p>}
    </AnchoredPopover>
  )
}

export function CardMoreMenu({ place, close, row, note, host }) {
  const [mode, setMode] = useState('menu')
  const [copying, setCopying] = useState(false)
  const box = useRef(null)
  useEffect(() => {
    const items = [...(box.current?.querySelectorAll('[role^=menuitem]') ?? [])]
    const first = mode === 'kind'
      ? items.find((el) => el.getAttribute('aria-checked') === 'true')
      : items.find((el) => el.getAttribute('aria-disabled') !== 'true')
    first?.focus()
  }, [mode])
  const body = note?.body ?? null
  const others = host.otherStacks()
  const label = mode === 'move' ? 'Move to' : mode === 'kind' ? 'Kind' : 'More'
  const showMoreOffered = body && (note.showMore || isLongText(body.plainText))
  return (
    <AnchoredPopover open={place} close={close} label={label} role="menu" width={WIDTHS.more}
      onKeyDown={(e, el) => moveMenuFocus(e, el)}>
      <div ref={box} className="menu-items" style={{ maxHeight: 320, overflowY: 'auto' }}>
        {mode === 'menu' && (
          <>
            {body?.plainText && (copying
              ? <CopyFormatMenu noteId={row.id} host={host} close={close} />
              : <button type="button" className="chip" role="menuitem" tabIndex={-1} onClick={() => setCopying(true)}>Copy format…</button>)}
            {body && (
              <button type="button" className="chip" role="menuitem" tabIndex={-1} onClick={() => setMode('kind')}>Kind…</button>
            )}
            {showMoreOffered && (
              <button type="button" className="chip" role="menuitemcheckbox" tabIndex={-1} aria-checked={!!note.showMore}
                onClick={() => { close(true); host.setShowMore(row.id, !note.showMore) }}>
                Always show more
                {note.showMore && <Check className="icon icon-sm" aria-hidden="true" style={{ marginLeft: 'auto' }} />}
              </button>
            )}
            {note && !body && (
              <button type="button" className="chip" role="menuitem" tabIndex={-1}
                onClick={() => { close(true); host.renameLabel(row.id) }}>Rename label…</button>
            )}
            <button type="button" className="chip" role="menuitem" tabIndex={-1} aria-disabled={others.length === 0 || undefined}
              onClick={() => { if (others.length) setMode('move') }}>Move to stack…</button>
          </>
        )}
        {mode === 'move' && others.map((stack) => (
          <button key={stack.id} type="button" className="chip" role="menuitem" tabIndex={-1}
            title={stack.name} onClick={() => { close(true); host.move(row.id, stack.id) }}><span className="menu-text">{stack.name}</span></button>
        ))}
        {mode === 'kind' && note && <KindMenu note={note} close={close} />}
      </div>
    </AnchoredPopover>
  )
}

export function KindMenu({ note, close }) {
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const choose = async (patch) => {
    if (busy) return
    setBusy(true)
    setError(null)
    try {
      await noteUpdate({ id: note.id, patch })
      close(true)
    } catch (failure) {
      setError(failure.message)
      setBusy(false)
    }
  }
  return (
    <>
      {kindsFor(note.kind).map((kind) => {
        const entry = kindLabels[kind] ?? { label: kind, icon: null }
        const Icon = entry.icon
        const on = note.kind === kind
        return (
          <button key={kind} type="button" className="chip" role="menuitemradio" tabIndex={-1} aria-checked={on}
            aria-disabled={busy || undefined} onClick={() => choose({ kind })}>
            {Icon && <Icon className="icon icon-sm" aria-hidden="true" />}
            {entry.label}
            {on && <Check className="icon icon-sm" aria-hidden="true" style={{ marginLeft: 'auto' }} />}
          </button>
        )
      })}
      {note.kindSource === 'manual' && (
        <button type="button" className="chip" role="menuitem" tabIndex={-1} aria-disabled={busy || undefined}
          onClick={() => choose({ detectKind: true })}>Detect again</button>
      )}
      {error && <p role="alert">{error}</p>}
    </>
  )
}
