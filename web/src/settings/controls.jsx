// The controls settings pages are built from: the page panel, a segmented
// choice with roving focus, and the problem and load failure banners.
import { TriangleAlert } from 'lucide-react'
import { useEffect, useRef } from 'react'

const DANGER = { color: 'var(--danger)' }

/** A page: its heading takes the focus when the page mounts. */
export function SettingsPanel({ title, lead, children }) {
  const heading = useRef(null)
  useEffect(() => { heading.current?.focus() }, [])
  const id = `spanel-${title.replace(/[^a-z]+/gi, '-').toLowerCase()}`
  return (
    <section className="spanel" aria-labelledby={id}>
      <h1 id={id} ref={heading} tabIndex={-1}>{title}</h1>
      {lead && <p className="lead">{lead}</p>}
      {children}
    </section>
  )
}

/** Choices {value, text, label?}; arrows only move the focus, a click chooses. */
export function SegmentedControl({ label, choices, value, disabled = false, onChange }) {
  const box = useRef(null)
  const chosen = Math.max(0, choices.findIndex((c) => c.value === value))
  const onKeyDown = (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return
    const buttons = [...box.current.querySelectorAll('button')]
    const at = buttons.indexOf(document.activeElement)
    const n = buttons.length
    const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: n - 1 }[event.key]
    if (to === undefined || at < 0) return
    event.preventDefault()
    buttons[(to + n) % n].focus()
  }
  return (
    <div ref={box} className={`segmented${disabled ? ' opacity-55' : ''}`} role="group" aria-label={label} onKeyDown={onKeyDown}>
      {choices.map((c, i) => (
        <button key={c.value} type="button" aria-label={c.label} aria-pressed={c.value === value}
          tabIndex={i === chosen ? 0 : -1} disabled={disabled} onClick={() => onChange(c.value)}>
          {c.text}
        </button>
      ))}
    </div>
  )
}

/** A problem strip; `actions` (buttons) follow the text. */
export function ProblemBanner({ children, announce = true, actions = null }) {
  return (
    <div className="banner" role={announce ? 'alert' : undefined}>
      <TriangleAlert className="icon icon-sm" aria-hidden="true" style={DANGER} />
      <span>{children}</span>
      {actions && <div className="banner-actions">{actions}</div>}
    </div>
  )
}

export function LoadFailureBanner({ what, message, onRetry }) {
  return (
    <div className="banner" role="alert">
      <TriangleAlert className="icon icon-sm" aria-hidden="true" style={DANGER} />
      <span>{`Couldn’t load ${what}. ${message}`}</span>
      <button type="button" className="btn" onClick={onRetry}>Retry</button>
    </div>
  )
}

/** A labelled row: the title and help on the left, the control after. */
export function SettingRow({ title, help, children }) {
  return (
    <div className="srow">
      <div className="lbl">
        <b>{title}</b>
        {help && <span>{help}</span>}
      </div>
      {children}
    </div>
  )
}

export function SwitchControl({ label, on, disabled = false, onChange }) {
  return (
    <button type="button" className={`switch${disabled ? ' opacity-55' : ''}`} role="switch" aria-checked={!!on}
      aria-label={label} disabled={disabled} onClick={() => onChange(!on)} />
  )
}

/** Stays in the page while empty, so that a later text is announced. */
export function StatusLine({ text, label }) {
  return <p className={`status-line-setting${text ? ' has-text' : ''}`} role="status" aria-label={label}>{text ?? ''}</p>
}

/** A fixed value: a chip, no control. */
export const FixedChip = ({ children }) => <span className="chip fixed-chip">{children}</span>
