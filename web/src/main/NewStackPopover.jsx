// The New stack popover under the tab strip's + button.
import { useEffect, useRef, useState } from 'react'
import { createPortal } from 'react-dom'

export const POPOVER_WIDTH = 260

/** Where the popover sits in the window for a button's box. */
export function newStackPlace(button, windowEl) {
  const w = windowEl.getBoundingClientRect()
  const b = button.getBoundingClientRect()
  const left = Math.max(8, Math.min(b.left - w.left, w.width - POPOVER_WIDTH - 12))
  return { left, top: b.bottom - w.top + 6 }
}

export function NewStackPopover({ left, top, anchor, host, onCancel, onDismiss, onCreate }) {
  const [name, setName] = useState('')
  const [problem, setProblem] = useState(null)
  const [busy, setBusy] = useState(false)
  const form = useRef(null)
  const field = useRef(null)
  useEffect(() => { field.current?.focus() }, [])
  useEffect(() => {
    const outside = (target) => target instanceof Node && !form.current?.contains(target) && !anchor?.contains(target)
    const onPress = (e) => { if (outside(e.target)) onDismiss() }
    const onFocus = (e) => { if (outside(e.target)) onDismiss() }
    document.addEventListener('mousedown', onPress)
    document.addEventListener('focusin', onFocus)
    return () => {
      document.removeEventListener('mousedown', onPress)
      document.removeEventListener('focusin', onFocus)
    }
  }, [anchor, onDismiss])

  const submit = async (event) => {
    event.preventDefault()
    if (busy) return
    const trimmed = name.trim()
    if (trimmed === '') {
      setProblem('Give the stack a name first.')
      field.current?.focus()
      return
    }
    setBusy(true)
    const outcome = await onCreate(trimmed)
    setBusy(false)
    if (outcome?.code) {
      setProblem(`Couldn't make that stack. ${outcome.message}`)
      field.current?.focus()
    }
  }
  return createPortal(
    <form
      ref={form} className="popover w-[260px]" role="dialog" aria-labelledby="new-stack-title"
      style={{ left, top, width: POPOVER_WIDTH }} onSubmit={submit} noValidate
      onKeyDown={(e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); onCancel() } }}
    >
      <label id="new-stack-title" htmlFor="new-stack-name" className="popover-title">New stack</label>
      <input
        ref={field} id="new-stack-name" className="field" placeholder="Work, Recipes, Hardware…" autoComplete="off"
        spellCheck={false} readOnly={busy} value={name} onChange={(e) => setName(e.target.value)}
        aria-invalid={problem ? true : undefined} aria-describedby={problem ? 'new-stack-problem' : undefined}
      />
      {problem && <p id="new-stack-problem" role="alert" className="field-problem">{problem}</p>}
      <div className="actions">
        <button type="button" className="btn" onClick={onCancel}>Cancel</button>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>Create</button>
      </div>
    </form>,
    host,
  )
}
