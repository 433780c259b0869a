// The one frame of every modal dialog: title, scrim, focus trap, Escape and
// Tab rules. A press that starts inside the dialog and ends on the scrim
// never closes it.
import { useEffect, useId, useRef } from 'react'
import { createPortal } from 'react-dom'
import { focusablesIn, overlayHost } from './host.js'

export function DialogFrame({
  title, busy = false, onSubmit, onCancel, alert = false, width = 400, focus, describedBy, children,
}) {
  const titleId = useId()
  const formRef = useRef(null)
  const pressedOnScrim = useRef(false)
  const state = useRef({ busy, onCancel })
  state.current = { busy, onCancel }

  useEffect(() => {
    const form = formRef.current
    if (!form) return undefined
    const first = () => focus ?? focusablesIn(form)[0] ?? form
    first().focus?.()
    const keepInside = (event) => {
      if (!form.contains(event.target)) first().focus?.()
    }
    document.addEventListener('focusin', keepInside)
    return () => document.removeEventListener('focusin', keepInside)
  }, [focus])

  const onKeyDown = (event) => {
    event.stopPropagation()
    if (event.key === 'Escape') {
      event.preventDefault()
      if (!state.current.busy) state.current.onCancel?.()
      return
    }
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return
    const form = formRef.current
    const items = focusablesIn(form)
    if (items.length === 0) return
    const active = document.activeElement
    const firstItem = items[0]
    const lastItem = items[items.length - 1]
    if (event.shiftKey) {
      if (active === firstItem || (form.contains(active) && active.tabIndex < 0)) {
        event.preventDefault()
        lastItem.focus()
      }
    } else if (active === lastItem) {
      event.preventDefault()
      firstItem.focus()
    }
  }

  const onMouseDown = (event) => {
    if (event.target === event.currentTarget) {
      pressedOnScrim.current = true
      event.preventDefault()
    }
  }

  const onClick = (event) => {
    const started = pressedOnScrim.current
    pressedOnScrim.current = false
    if (!alert && started && event.target === event.currentTarget && !state.current.busy) {
      state.current.onCancel?.()
    }
  }

  const submit = (event) => {
    event.preventDefault()
    onSubmit?.(event)
  }

  return createPortal(
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions
    <div className="scrim" onKeyDown={onKeyDown} onMouseDown={onMouseDown} onClick={onClick}>
      <form
        ref={formRef}
        className="dialog"
        role={alert ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={describedBy}
        style={{ width: `${width}px` }}
        onSubmit={submit}
        noValidate
      >
        <h2 id={titleId}>{title}</h2>
        {children}
      </form>
    </div>,
    overlayHost(),
  )
}
