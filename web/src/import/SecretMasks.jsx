// Text with its possible secrets masked. On a card each mask is a button
// that shows its secret (one of the whole import at a time); in the split
// picker a mask is only a mark. Secrets are cut on whole characters.
import { splitBySpans } from '../editor/byte_spans.js'
import { wholeCharSpans } from './import_model.js'

const HIDDEN = 'Possible secret, hidden.'
const BULLETS = '••••••••'

const partsOf = (text, spans) => splitBySpans(text, wholeCharSpans(text, spans ?? []))

export function SecretMask({ open, reveal, onToggle }) {
  if (open) {
    return (
      <button type="button" className="secret-mask is-open" aria-pressed="true" onClick={onToggle}>
        {reveal()} <b>Hide</b>
      </button>
    )
  }
  return (
    <button type="button" className="secret-mask" aria-pressed="false" onClick={onToggle}>
      <span className="sr-only">{HIDDEN}</span>
      <span aria-hidden="true">{BULLETS}</span> <b>Show</b>
    </button>
  )
}

export function MaskedText({ text, spans, at, shown, onShow }) {
  if (!spans || spans.length === 0) return text
  return partsOf(text, spans).map((part, i) => {
    if (part.kind === 'text') return <span key={i}>{part.text}</span>
    const open = shown?.at === at && shown?.index === part.index
    return (
      <SecretMask key={i} open={open} reveal={part.reveal}
        onToggle={() => onShow(open ? null : { at, index: part.index })} />
    )
  })
}

export function MaskedLine({ text, spans }) {
  if (!spans || spans.length === 0) return text
  return partsOf(text, spans).map((part, i) => (part.kind === 'text'
    ? <span key={i}>{part.text}</span>
    : (
      <span key={i} className="secret-mask">
        <span className="sr-only">{HIDDEN}</span><span aria-hidden="true">{BULLETS}</span>
      </span>
    )))
}
