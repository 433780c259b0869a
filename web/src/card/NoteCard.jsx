// One note in the stream or grid: the head (selection box, kind label, pin,
// time, action buttons), the body drawn read-only from the cached parsed
// document (or the card editor while editing), and the foot with tags and
// quick actions. A sealed note shows its Vault mask instead of a body.
//
// Props: preferences (general settings), row (stream row: id, createdAt,
// pinned, kind, color), dated, entry (null while loading, or {status:
// 'ready', row: Note} | {status: 'missing'} | {status: 'failed'} | {status:
// 'withheld'}), now, expanded, onToggle, editing, editPoint, selected,
// vaultUnlocked, revealed ({text, secondsLeft} or null), host (CardHost).
import { Copy, Eye, ExternalLink, Lock, MessageSquare, Pin } from 'lucide-react'
import { memo, useRef, useState } from 'react'
import { kindLabels } from '../capture/kinds.js'
import { linkFromInput } from '../editor/links.js'
import { cardTime } from '../format/dates.js'
import { cleanLabel } from '../format/labels.js'
import { CardActions } from './CardActions.jsx'
import { CardEditor } from './CardEditor.jsx'
import { ClaudeSuggestions } from './ClaudeSuggestions.jsx'
import { CopyButton } from './CopyFormatMenu.jsx'
import { firstPhone, firstUrl, isLongText } from './card_text.js'
import { cardDocCache, hasTopLevelTaskList, NoteDocView } from './doc_view.jsx'
import { linkPreviewTarget, noteFootActions } from './foot_actions.js'
import { DueChip, FootActions, LinkPreview, SecretSuggestion } from './hints.jsx'
import { TagChip } from './TagChip.jsx'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { spanText } from '../editor/byte_spans.js'

const SWATCH_CODE = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/

function KindLabel({ kind, sealed, long }) {
  const entry = kindLabels[kind] ?? kindLabels.note
  const Icon = entry.icon
  return (
    <span className="card-kind">
      <Icon className="icon icon-xs" aria-hidden="true" />
      {entry.label}{sealed ? ' · Vault' : ''}{long ? ' · Long' : ''}
    </span>
  )
}

// When and how the due chip shows: {dueAt, repeat, confirmed, makesTodo} or null.
export function dueChipFor(note, document) {
  if (note.checkedAt != null) return null
  const hint = note.hints?.due ?? null
  const confirmed = note.dueAt != null
  const at = note.dueAt ?? hint?.at ?? null
  if (at == null) return null
  const ownList = note.kind === 'todo' && hasTopLevelTaskList(document)
  const shows = note.kind === 'todo'
    || ((note.kind === 'note' || note.kind === 'long') && (confirmed || hint?.repeat == null))
  if (!shows) return null
  const repeat = confirmed ? note.repeat ?? null : ownList ? null : hint?.repeat ?? null
  return { dueAt: at, repeat, confirmed, makesTodo: note.kind === 'note' || note.kind === 'long' }
}

const REVEAL_SECONDS = 30
const COPY_MENU_WIDTH = 200

function SealedCopyButton({ note, host }) {
  const [place, setPlace] = useState(null)
  const button = useRef(null)
  if (note.kind !== 'secret') {
    return <button type="button" className="btn vault-btn" onClick={() => host.copySealed(note.id, false)}>Copy</button>
  }
  const close = (refocus) => {
    setPlace(null)
    if (refocus) button.current?.focus()
  }
  const choose = (secretOnly) => { close(true); host.copySealed(note.id, secretOnly) }
  return (
    <>
      <button ref={button} type="button" className="btn vault-btn" aria-haspopup="menu" aria-expanded={place != null}
        onClick={(e) => (place ? setPlace(null) : setPlace(placeUnderAnchor(e.currentTarget, COPY_MENU_WIDTH)))}>Copy</button>
      {place && (
        <AnchoredPopover open={place} close={close} label="Copy" role="menu" width={COPY_MENU_WIDTH} onKeyDown={(e, el) => moveMenuFocus(e, el)}>
          <div className="menu-items">
            <button type="button" className="menu-item" role="menuitem" tabIndex={-1} onClick={() => choose(true)}>Just the secret</button>
            <button type="button" className="menu-item" role="menuitem" tabIndex={-1} onClick={() => choose(false)}>The whole note</button>
          </div>
        </AnchoredPopover>
      )}
    </>
  )
}

function VaultMask({ note, vaultUnlocked, revealed, host }) {
  const label = cleanLabel(note.vaultLabel) || 'Sealed note'
  return (
    <div className="vault-mask">
      <span className="vault-label" title={label}>{label}</span>
      {revealed
        ? <span className="vault-value is-open">{revealed.text}</span>
        : <span className="vault-value" role="img" aria-label="Hidden">••••••••••••</span>}
      {vaultUnlocked && revealed && <span className="vault-count">hides in {revealed.secondsLeft} s</span>}
      {vaultUnlocked && !revealed && (
        <button type="button" className="btn vault-btn" onClick={() => host.revealSealed(note.id)}>
          <Eye className="icon icon-xs" aria-hidden="true" />{`Reveal ${REVEAL_SECONDS} s`}
        </button>
      )}
      {vaultUnlocked && <SealedCopyButton note={note} host={host} />}
      {!vaultUnlocked && (
        <button type="button" className="btn vault-btn" onClick={() => host.revealSealed(note.id)}>
          <Lock className="icon icon-xs" aria-hidden="true" />Unlock to reveal
        </button>
      )}
    </div>
  )
}

export function CardFoot({ note, host, chip, now }) {
  const parts = []
  if (note.fromClaude) {
    parts.push(
      <span key="claude" className="from-claude" title="Claude added this note">
        <MessageSquare className="icon icon-xs" aria-hidden="true" />From Claude
      </span>,
    )
  }
  if (note.kind === 'part' && note.hints?.part && note.body) {
    parts.push(<span key="part" className="part">{spanText(note.body.plainText)(note.hints.part)}</span>)
  }
  if (chip) parts.push(<DueChip key="due" id={note.id} {...chip} now={now} />)
  for (const tag of note.tags ?? []) parts.push(<TagChip key={`tag:${tag.id}`} noteId={note.id} tag={tag} host={host} />)
  const actions = noteFootActions(note)
  if (actions.length) parts.push(<FootActions key="actions" actions={actions} host={host} />)
  if (note.kind === 'phone') {
    const phone = firstPhone(note)
    if (phone != null) {
      parts.push(
        <button key="phone" type="button" className="btn foot-action" onClick={() => host.copy(phone, 'Number copied.')}>
          <Copy className="icon icon-xs" aria-hidden="true" />Copy number
        </button>,
      )
    }
  }
  if (note.kind === 'prompt' && note.body) parts.push(<CopyButton key="copy" noteId={note.id} host={host} />)
  if (note.kind === 'link') {
    const url = firstUrl(note)
    if (url) {
      parts.push(
        <button key="open" type="button" className="btn foot-action" onClick={() => host.open(linkFromInput(url))}>
          <ExternalLink className="icon icon-xs" aria-hidden="true" />Open
        </button>,
      )
    }
  }
  if (parts.length === 0) return null
  return <div className="card-foot">{parts}</div>
}

function CardBody({ note, preferences, expanded, onToggle, host, now }) {
  const lastClick = useRef(0)
  const document = cardDocCache.document(note.id, note.body.html)
  const away = note.body.expected?.length ? new Set(note.body.expected) : undefined
  const long = isLongText(note.body.plainText)
  const collapsible = long && !note.showMore
  const collapsed = collapsible && !expanded
  const chip = dueChipFor(note, document)
  const simpleTodo = note.kind === 'todo' && !hasTopLevelTaskList(document)
  const editClick = preferences?.editClick === 'single' ? 'single' : 'double'

  const onClick = (event) => {
    const target = event.target
    if (target.closest('input')) return
    event.preventDefault()
    const link = target.closest('a[href]')
    if (link) {
      if (event.detail <= 1) host.open(link.getAttribute('href'))
      return
    }
    if (editClick === 'single' && !target.closest('button')) host.edit(note.id, { x: event.clientX, y: event.clientY })
    lastClick.current = event.timeStamp
  }
  const onDoubleClick = (event) => {
    if (editClick !== 'double' || event.target.closest('input, button')) return
    host.edit(note.id, { x: event.clientX, y: event.clientY })
  }
  const onAuxClick = (event) => { if (event.button === 1 && event.target.closest('a')) event.preventDefault() }

  const swatches = note.kind === 'color'
    ? [...new Set((note.hints?.colors ?? []).map((s) => spanText(note.body.plainText)(s)))].filter((c) => SWATCH_CODE.test(c))
    : []
  const preview = note.kind === 'link' ? linkPreviewTarget(note) : null

  return (
    <>
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions, jsx-a11y/click-events-have-key-events */}
      <div className={collapsed ? 'card-body is-collapsed' : 'card-body'} onClick={onClick} onDoubleClick={onDoubleClick} onAuxClick={onAuxClick}>
        {simpleTodo ? (
          <label className={note.checkedAt != null ? 'todo is-done' : 'todo'}>
            <input type="checkbox" checked={note.checkedAt != null} onChange={(e) => host.check(note.id, e.target.checked)} />
            <span><NoteDocView document={document} away={away} /></span>
            {chip && <DueChip id={note.id} {...chip} now={now} />}
          </label>
        ) : (
          <NoteDocView document={document} away={away} />
        )}
      </div>
      {collapsible && (
        <button type="button" className="showmore" aria-expanded={!collapsed}
          onClick={() => { if (collapsed) host.expanded(note.id); onToggle?.(note.id) }}>
          {collapsed ? 'Show more' : 'Show less'}
        </button>
      )}
      {note.looksSecret && <SecretSuggestion note={note} host={host} />}
      {preview && <LinkPreview noteId={note.id} address={preview.address} domain={preview.domain} />}
      {swatches.length > 0 && (
        <div className="swatches">
          {swatches.map((c) => <span key={c} className="swatch"><i style={{ '--sw': c }} />{c}</span>)}
        </div>
      )}
      <ClaudeSuggestions noteId={note.id} suggests={!!note.claudeSuggests} host={host}
        foot={<CardFoot note={note} host={host} chip={simpleTodo ? null : chip} now={now} />} />
    </>
  )
}

function NoteCardImpl({
  preferences, row, dated, entry, now, expanded, onToggle, editing, editPoint, selected, vaultUnlocked, revealed, host,
}) {
  const snapshot = useRef(null)
  const note = entry?.status === 'ready' ? entry.row : null
  const sealed = note != null && note.body == null
  if (editing && note?.body && snapshot.current === null) {
    snapshot.current = { html: note.body.html, stamp: note.bodyStamp ?? null, away: new Set(note.body.expected ?? []) }
  }
  if (!editing) snapshot.current = null

  const kind = note?.kind ?? row.kind
  const long = note?.body != null && kind !== 'long' && isLongText(note.body.plainText)
  const labelAt = preferences?.kindLabel ?? 'topLeft'
  const label = labelAt === 'off' ? null : <KindLabel kind={kind} sealed={sealed} long={long} />
  const time = cardTime(new Date(row.createdAt), !!dated, now ?? new Date(), preferences?.dateFormat ?? 'written')
  const color = note?.color !== undefined && note ? note.color : row.color
  const classes = ['card', `kind-${kind}`, `color-${color ?? 'none'}`]
  if (row.pinned) classes.push('is-pinned')
  if (sealed) classes.push('is-vault')
  if (editing) classes.push('is-editing')
  if (selected) classes.push('is-selected')
  const kindName = (kindLabels[kind] ?? kindLabels.note).label

  let body
  if (editing && snapshot.current) {
    body = (
      <>
        <CardEditor noteId={row.id} html={snapshot.current.html} bodyStamp={snapshot.current.stamp} away={snapshot.current.away}
          point={editPoint} onSaving={host.saving} onDone={(focus) => host.doneEditing(row.id, focus)} handleSlot={host.editor} />
        {note && <CardFoot note={note} host={host} chip={null} now={now} />}
      </>
    )
  } else if (sealed) {
    body = <VaultMask note={note} vaultUnlocked={vaultUnlocked} revealed={revealed} host={host} />
  } else if (note) {
    body = <CardBody note={note} preferences={preferences} expanded={expanded} onToggle={onToggle} host={host} now={now ?? new Date()} />
  } else if (entry?.status === 'failed') {
    body = <div className="card-body"><p style={{ color: 'var(--card-ink-3)' }}>Couldn’t load this note.</p></div>
  } else {
    body = <div className="skel" style={{ height: 21 }} aria-hidden="true" />
  }

  return (
    <article className={classes.join(' ')} tabIndex={0} data-id={row.id}
      aria-label={`${kindName} note, ${time.day} ${time.clock}`}>
      <div className="card-head">
        <input type="checkbox" className="card-check" aria-label="Select" checked={!!selected}
          onChange={(e) => host.select(row.id, e.nativeEvent.shiftKey)} />
        {labelAt !== 'bottomRight' && label}
        {row.pinned && <span className="card-pin" role="img" aria-label="Pinned"><Pin className="icon icon-xs" aria-hidden="true" /></span>}
        <time className={time.shown !== time.clock ? 'card-time is-dated' : 'card-time'} dateTime={row.createdAt} data-day={time.day}>
          {time.shown}
        </time>
        <CardActions row={row} note={note} host={host} preferences={preferences} />
      </div>
      {body}
      {labelAt === 'bottomRight' && label && <div className="card-label-bottom">{label}</div>}
    </article>
  )
}

const NoteCard = memo(NoteCardImpl)
export default NoteCard
