// The one frame of every modal dialog: title, scrim, focus trap, Escape and
// Tab rules. A press that starts inside the dialog and ends on the scrim
// never closes it.
import { useEffect, useId, useRef } from 'react'
import { createPortal } from 'react-dom'
import { focusablesIn, overlayHost } from './host.js'

// The open dialogs that keep the focus, oldest first. Only the last one keeps
// it: two keepers that each pulled the focus back into their own dialog would
// pass it back and forth without end. One listener serves them all, so a
// refocus lands inside the dialog that made it and settles there.
const keepers = []

function keepInTop(event) {
  const top = keepers[keepers.length - 1]
  if (top && !top.holds(event.target)) top.refocus()
}

/**
 * Keeps the focus inside `box` (a ref) while no dialog opened later is open,
 * sending stray focus to what `first` returns. It focuses that element on
 * opening and whenever `focusKey` changes, unless a later dialog is open.
 */
export function useFocusKeeper(box, first, focusKey) {
  const pick = useRef(first)
  pick.current = first
  const keeper = useRef(null)
  useEffect(() => {
    const own = {
      holds: (target) => box.current?.contains(target) ?? false,
      refocus: () => pick.current()?.focus?.(),
    }
    keeper.current = own
    keepers.push(own)
    if (keepers.length === 1) document.addEventListener('focusin', keepInTop)
    return () => {
      keepers.splice(keepers.indexOf(own), 1)
      if (keepers.length === 0) document.removeEventListener('focusin', keepInTop)
    }
  }, [box])
  useEffect(() => {
    if (keepers[keepers.length - 1] === keeper.current) keeper.current.refocus()
  }, [focusKey])
}

export function DialogFrame({
  title, busy = false, onSubmit, onCancel, alert = false, width = 400, focus, describedBy, children,
}) {
  const titleId = useId()
  const formRef = useRef(null)
  const pressedOnScrim = useRef(false)
  const state = useRef({ busy, onCancel })
  state.current = { busy, onCancel }

  useFocusKeeper(formRef, () => {
    const form = formRef.current
    return form && (focus ?? focusablesIn(form)[0] ?? form)
  }, focus)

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
