// The current file of an import: its facts and warnings, where it goes,
// whether it is imported at all, the filter chips and its paragraphs as a
// windowed list of cards that the keyboard can walk.
import { useVirtualizer } from '@tanstack/react-virtual'
import { ChevronDown, TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { formatBytes } from '../ui/counts.js'
import { SwitchControl } from '../settings/controls.jsx'
import { baseName, checkWaits, folderName, mayVault, mergePieces, splitTargets } from './import_model.js'
import { encodingLabel, FILTERS, formatModified, pieceMatches } from './import_texts.js'
import { ImportParagraphCard } from './ImportParagraphCard.jsx'

// A file the preview had no room for (too many paragraphs or too much text in
// one preview): its error says so, and why, in its own words.
const PREVIEW_ROOM_CODE = 'invalid_input'

const ESTIMATE = 116
const OVERSCAN = 6
const GAP = 8
const WARN = { color: 'var(--warn)' }
const DANGER = { color: 'var(--danger)' }

const pieceKey = (p) => `${p.first}:${p.last}:${p.fromLine}:${p.toLine ?? 'end'}`

export function stackLabel(file, stacks) {
  if (file.stackId == null) return `New stack: ${file.newStackName}`
  return stacks.find((s) => s.id === file.stackId)?.name ?? 'a stack that is gone'
}

function FileFacts({ file, newestAtTop }) {
  const { preview } = file
  const gone = preview.unlinked ?? 0
  return (
    <>
      <p className="lead">
        {`${folderName(preview.path)} · ${formatBytes(preview.size ?? 0)} · ${encodingLabel(preview.encoding)} · Modified ${formatModified(preview.mtime)}`}
      </p>
      <p className="lead">
        {`Its notes are dated from that time, the ${newestAtTop ? 'first' : 'last'} paragraph newest.`}
        {preview.encoding === 'windows-1252' && ' Windows-1252 is an older Windows encoding: check that accented letters look right.'}
        {gone > 0 && ` ${gone === 1 ? '1 paragraph' : `${gone} paragraphs`} imported from it before ${gone === 1 ? 'is' : 'are'} no longer in it; ${gone === 1 ? 'its note stays where it is' : 'their notes stay where they are'}.`}
      </p>
    </>
  )
}

function HoldNotice({ file, vaultOpen, onUnlockAndReadAgain }) {
  if (!vaultOpen) {
    return (
      <div className="suggest">
        <TriangleAlert className="icon icon-sm" aria-hidden="true" style={WARN} />
        <span>
          <b>This file is on hold.</b>
          {' It holds a note you sealed, and while the Vault is locked Quillory can’t tell which paragraph is that secret, so nothing here can be answered yet. Unlock the Vault to read the file again; a paragraph still waiting then asks Vault this or Import anyway.'}
        </span>
        <button type="button" className="btn btn-primary" onClick={onUnlockAndReadAgain}>Unlock and read again</button>
      </div>
    )
  }
  // A paragraph answered in the plan no longer checks as held, yet it still waits on that answer.
  const waits = file.pieces.some((p) => checkWaits(p.check))
  return (
    <div className="suggest">
      <TriangleAlert className="icon icon-sm" aria-hidden="true" style={WARN} />
      {waits
        ? <span><b>This file is on hold.</b>{' A note you sealed from it is no longer in it as you sealed it, so Quillory won’t guess which paragraph is that secret now. New and edited paragraphs wait for your answer; the rest imports as usual.'}</span>
        : <span><b>This file is on hold,</b>{' but nothing in it waits right now: every paragraph matches its note. A new or edited paragraph will wait for an answer next time.'}</span>}
    </div>
  )
}

function GoesInto({ file, stacks, onPickStack }) {
  const label = stackLabel(file, stacks)
  const earlier = file.preview.stackId
  const archived = earlier != null && file.stackArchived
  let help
  if (earlier == null) help = file.stackId == null ? 'Named after the file. Rename it, or pick a stack you have.' : 'A stack you already have.'
  else help = `It was imported into ${label} before, so it goes back there.${archived ? ` ${label} is archived. Importing brings it back.` : ''}`
  return (
    <div className="srow">
      <div className="lbl"><b>Goes into</b><span>{help}</span></div>
      <button type="button" className="chip" aria-haspopup="dialog" onClick={(event) => onPickStack(event.currentTarget)}>
        <span>{label}{archived ? ' · archived' : ''}</span>
        <ChevronDown className="icon icon-sm" aria-hidden="true" />
      </button>
    </div>
  )
}

export function ImportFilePanel({
  file, stacks, vaultOpen, newestAtTop, filter, other, splitting, shown, onShow,
  onFilter, onLeftOut, onPickStack, onReadAgain, onUnlockAndReadAgain, onLeaveOut, onOtherOk,
  onMerge, onSplitStart, onSkip, onVault, onAnyway, onSplitMove, onSplitAt, onSplitStop,
}) {
  const { preview } = file
  const panelRef = useRef(null)
  const listRef = useRef(null)
  const [panelEl, setPanelEl] = useState(null)
  const [scrollMargin, setScrollMargin] = useState(0)
  const [expanded, setExpanded] = useState(() => new Set())
  const focusWanted = useRef(null)
  const name = baseName(preview.path)

  const shownIndices = useMemo(() => {
    const out = []
    file.pieces.forEach((p, i) => { if (pieceMatches(p, filter)) out.push(i) })
    return out
  }, [file.pieces, filter])
  const chipCounts = useMemo(() => {
    const out = Object.fromEntries(FILTERS.map(([id]) => [id, 0]))
    for (const p of file.pieces) for (const [id] of FILTERS) if (pieceMatches(p, id)) out[id]++
    return out
  }, [file.pieces])

  const getItemKey = useCallback((i) => pieceKey(file.pieces[shownIndices[i]] ?? { first: i, last: i, fromLine: 0, toLine: null }), [file.pieces, shownIndices])
  const virtualizer = useVirtualizer({
    count: shownIndices.length,
    getScrollElement: () => panelEl,
    estimateSize: () => ESTIMATE,
    getItemKey,
    overscan: OVERSCAN,
    scrollMargin,
  })

  useLayoutEffect(() => {
    const panel = panelRef.current
    const list = listRef.current
    if (!panel || !list) return
    const margin = Math.round(list.getBoundingClientRect().top - panel.getBoundingClientRect().top + panel.scrollTop)
    if (margin !== scrollMargin) setScrollMargin(margin)
  })

  // A card focus asked for by the keys lands once the card is drawn.
  useEffect(() => {
    const want = focusWanted.current
    if (want == null) return
    const card = listRef.current?.querySelector(`[data-chunk="${want}"]`)
    if (card) {
      focusWanted.current = null
      card.focus({ preventScroll: true })
    }
  })

  const canMergeAt = (i) => i > 0 && mergePieces(preview, file.pieces[i - 1], file.pieces[i]) !== null
  const toggleExpand = useCallback((i) => setExpanded((set) => {
    const next = new Set(set)
    const key = pieceKey(file.pieces[i])
    if (next.has(key)) next.delete(key)
    else next.add(key)
    return next
  }), [file.pieces])

  const moveFocus = (fromIndex, step) => {
    const at = shownIndices.indexOf(fromIndex)
    const to = at + step
    if (at < 0 || to < 0 || to >= shownIndices.length) return
    focusWanted.current = shownIndices[to]
    virtualizer.scrollToIndex(to, { align: 'auto' })
    const card = listRef.current?.querySelector(`[data-chunk="${shownIndices[to]}"]`)
    if (card) {
      focusWanted.current = null
      card.focus({ preventScroll: true })
      card.scrollIntoView?.({ block: 'nearest' })
    }
  }

  const onListKeyDown = (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return
    const card = event.target.closest?.('[data-chunk]')
    if (!card || event.target !== card) return
    const i = Number(card.dataset.chunk)
    const piece = file.pieces[i]
    if (!piece) return
    const key = event.key
    if (key === 'j' || key === 'ArrowDown') moveFocus(i, 1)
    else if (key === 'k' || key === 'ArrowUp') moveFocus(i, -1)
    else if (key === 'm') { if (canMergeAt(i)) onMerge(i) }
    else if (key === 's') { if (splitTargets(preview, piece).length > 0) onSplitStart(i) }
    else if (key === 'x') onSkip(i)
    else if (key === 'v') { if (mayVault(piece.check, vaultOpen)) onVault(i) }
    else if (key === 'a') { if (checkWaits(piece.check) && vaultOpen) onAnyway(i) }
    else return
    event.preventDefault()
  }

  const setPanel = useCallback((el) => { panelRef.current = el; setPanelEl(el) }, [])

  if (preview.error) {
    return (
      <section ref={setPanel} className="spanel import-panel" aria-labelledby="import-file-title">
        <h1 id="import-file-title" tabIndex={-1}>{name}</h1>
        <p className="lead">{folderName(preview.path)}</p>
        <div className="banner" role="alert">
          <TriangleAlert className="icon icon-sm" aria-hidden="true" style={DANGER} />
          {preview.error.code === PREVIEW_ROOM_CODE
            ? <span><b>{preview.error.message}</b>{' It’s left out, and the other files import as usual.'}</span>
            : <span><b>Couldn’t read this file.</b>{' It may be open in another program, or it moved. It’s left out, and the other files import as usual.'}</span>}
          <button type="button" className="btn" onClick={onReadAgain}>Read it again</button>
        </div>
      </section>
    )
  }

  const items = virtualizer.getVirtualItems()
  return (
    <section ref={setPanel} className="spanel import-panel" aria-labelledby="import-file-title">
      <h1 id="import-file-title" tabIndex={-1}>{name}</h1>
      <FileFacts file={file} newestAtTop={newestAtTop} />
      {preview.companionWarning && (
        <div className="banner" role="alert">
          <TriangleAlert className="icon icon-sm" aria-hidden="true" style={DANGER} />
          <span>{preview.companionWarning}</span>
        </div>
      )}
      {preview.heldFile && <HoldNotice file={file} vaultOpen={vaultOpen} onUnlockAndReadAgain={onUnlockAndReadAgain} />}
      {file.refusal && (
        <div className="banner" role="alert">
          <TriangleAlert className="icon icon-sm" aria-hidden="true" style={DANGER} />
          <span><b>Nothing from this file is imported.</b>{` ${file.refusal.message ?? ''}`}</span>
        </div>
      )}
      {other && (
        <div className="notice" role="status">
          <span>
            <b>{`${name} goes back into ${stackLabel(file, stacks)}.`}</b>
            {` It was imported there before, and putting it in ${other} would split one file’s notes across two stacks.`}
          </span>
          <div className="notice-actions">
            <button type="button" className="btn" onClick={onLeaveOut}>Leave this file out</button>
            <button type="button" className="btn" onClick={onOtherOk}>OK</button>
          </div>
        </div>
      )}
      <GoesInto file={file} stacks={stacks} onPickStack={onPickStack} />
      <div className="srow">
        <div className="lbl"><b id="import-include-label">Import this file</b><span>Off leaves it out. Nothing from it is written.</span></div>
        <button type="button" className="switch" role="switch" aria-checked={!file.leftOut} aria-labelledby="import-include-label"
          onClick={() => onLeftOut(!file.leftOut)} />
      </div>
      {file.leftOut ? (
        <div className="empty">
          <p><b>Left out of this import.</b></p>
          <p>Turn Import this file back on to see its paragraphs again.</p>
        </div>
      ) : (
        <>
          <div className="import-counts" role="group" aria-label="Show paragraphs">
            {FILTERS.filter(([id]) => id === 'all' || chipCounts[id] > 0).map(([id, label]) => (
              <button key={id} type="button" className="chip" aria-pressed={filter === id} onClick={() => onFilter(id)}>
                {label} <span className="n">{chipCounts[id].toLocaleString('en-US')}</span>
              </button>
            ))}
            <span className="import-keys">j k move · m merge · s split · x skip · v Vault this</span>
          </div>
          {shownIndices.length === 0 ? (
            <div className="empty">
              <p><b>Nothing here now.</b></p>
              <p>No paragraph in this file matches that filter anymore.</p>
            </div>
          ) : (
            // eslint-disable-next-line jsx-a11y/no-static-element-interactions
            <div ref={listRef} className="import-list" style={{ height: virtualizer.getTotalSize() }} onKeyDown={onListKeyDown}>
              {items.map((item) => {
                const i = shownIndices[item.index]
                const piece = file.pieces[i]
                return (
                  <div key={item.key} data-index={item.index} ref={virtualizer.measureElement} className="import-row"
                    style={{ transform: `translateY(${item.start - scrollMargin}px)`, paddingBottom: GAP }}>
                    <ImportParagraphCard
                      preview={preview} piece={piece} at={i} secretAt={`${preview.key}#${i}`} total={file.pieces.length}
                      vaultOpen={vaultOpen} expanded={expanded.has(pieceKey(piece))}
                      splitting={splitting?.index === i ? splitting : null} shown={shown} onShow={onShow}
                      canMerge={canMergeAt(i)} onMerge={onMerge} onSplitStart={onSplitStart} onSplitMove={onSplitMove}
                      onSplitAt={onSplitAt} onSplitStop={onSplitStop} onSkip={onSkip} onVault={onVault} onAnyway={onAnyway}
                      onExpand={toggleExpand}
                    />
                  </div>
                )
              })}
            </div>
          )}
        </>
      )}
    </section>
  )
}
