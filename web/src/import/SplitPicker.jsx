// Picking the line a piece splits at: the piece's lines as options, the
// split targets among them, arrows to move and Enter to split. Secrets show
// masked, without a way to show them here.
import { useEffect, useMemo, useRef } from 'react'
import { utf8Length } from '../editor/byte_spans.js'
import { pieceLines } from './import_model.js'
import { MaskedLine } from './SecretMasks.jsx'

// The check's spans (byte offsets into the trimmed piece text) laid over each line.
function lineSpans(lines, spans) {
  if (!spans || spans.length === 0) return lines.map(() => [])
  const joined = lines.join('\n')
  const lead = utf8Length(joined) - utf8Length(joined.trimStart())
  let at = 0
  return lines.map((line) => {
    const start = at
    const end = start + utf8Length(line)
    at = end + 1
    const out = []
    for (const s of spans) {
      const a = Math.max(s.start + lead, start)
      const b = Math.min(s.end + lead, end)
      if (b > a) out.push({ start: a - start, end: b - start })
    }
    return out
  })
}

export function SplitPicker({ preview, piece, target, targets, oversized, onMove, onSplit, onStop }) {
  const list = useRef(null)
  const lines = useMemo(() => pieceLines(preview, piece), [preview, piece])
  const spans = useMemo(() => lineSpans(lines, piece.check?.secretLike), [lines, piece.check])
  const targetSet = useMemo(() => new Set(targets), [targets])
  useEffect(() => { list.current?.focus({ preventScroll: false }) }, [])
  useEffect(() => {
    list.current?.querySelector(`#split-line-${target}`)?.scrollIntoView?.({ block: 'nearest' })
  }, [target])

  const onKeyDown = (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return
    const at = targets.indexOf(target)
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault()
      event.stopPropagation()
      const next = event.key === 'ArrowDown' ? Math.min(targets.length - 1, at + 1) : Math.max(0, at - 1)
      if (targets[next] !== undefined) onMove(targets[next])
    } else if (event.key === 'Enter') {
      event.preventDefault()
      event.stopPropagation()
      if (targetSet.has(target)) onSplit(target)
    } else if (['j', 'k', 'm', 's', 'x', 'v', 'a'].includes(event.key)) {
      event.stopPropagation()
    }
  }

  return (
    <>
      <div className="split-bar">
        <span>
          <b>Split here.</b>
          {' Pick the line the second note starts with: click it, or use ↑ ↓ and Enter. Esc stops. The pieces last for this import only: seal one, and this file goes on hold at the imports after.'}
        </span>
        <button type="button" className="btn" onClick={onStop}>Done</button>
      </div>
      <div ref={list} className={`card-body split-lines${oversized ? ' chunk-full' : ''}`} role="listbox" tabIndex={0}
        aria-label="Line the second note starts with" aria-activedescendant={`split-line-${target}`} onKeyDown={onKeyDown}>
        {lines.map((line, n) => {
          const allowed = targetSet.has(n)
          return (
            // eslint-disable-next-line jsx-a11y/click-events-have-key-events
            <div key={n} id={`split-line-${n}`} role="option" aria-selected={n === target}
              aria-disabled={allowed ? undefined : 'true'} className={`split-line${n === target ? ' is-target' : ''}`}
              onClick={() => { if (allowed) onSplit(n) }}>
              {line === '' ? '\u00a0' : <MaskedLine text={line} spans={spans[n]} />}
            </div>
          )
        })}
      </div>
    </>
  )
}
