// The main window's one notice line: a problem stays as a banner until
// dismissed; other notices dismiss themselves after their time, which
// stands still while the pointer or the focus is on them.
import { TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useRef, useState } from 'react'

/** Notice times by the general setting `notices`; manual never dismisses. */
export const noticeDurations = Object.freeze({
  manual: null, seconds15: 15000, minute1: 60000, minutes5: 300000,
})

/** The notice's timer; returns the element ref and the handlers to put on it. */
export function useNoticeTimer(notice, delay, onTimeout) {
  const ref = useRef(null)
  const latest = useRef(onTimeout)
  latest.current = onTimeout
  const [held, setHeld] = useState({ hover: false, focus: false })
  const [round, setRound] = useState(0)

  // A new notice starts unheld, unless it appears under the pointer or the
  // focus is still inside the line it replaces.
  useEffect(() => {
    const line = ref.current
    setHeld({ hover: !!line?.matches?.(':hover'), focus: !!line?.contains(document.activeElement) })
  }, [notice])

  useEffect(() => {
    if (!notice || delay == null || held.hover || held.focus) return undefined
    const timer = setTimeout(() => latest.current(), delay)
    return () => clearTimeout(timer)
  }, [notice, delay, held.hover, held.focus, round])

  const set = useCallback((field, value) => {
    setHeld((h) => (h[field] === value ? h : { ...h, [field]: value }))
    if (!value) setRound((r) => r + 1)
  }, [])

  return {
    ref,
    handlers: {
      onPointerEnter: () => set('hover', true),
      onPointerLeave: () => set('hover', false),
      onFocus: () => set('focus', true),
      onBlur: (event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) set('focus', false)
      },
    },
  }
}

export function NoticeLine({ notice, onDismiss, time, style }) {
  const problem = notice?.kind === 'problem'
  const { ref, handlers } = useNoticeTimer(problem ? null : notice, time, onDismiss)
  if (!notice) return null
  if (problem) {
    return (
      <div className="banner" role="alert" style={style}>
        <TriangleAlert className="icon icon-sm" aria-hidden="true" />
        <span>{notice.text}</span>
        <button type="button" className="btn btn-ghost" onClick={onDismiss}>Dismiss</button>
      </div>
    )
  }
  return (
    <div className="notice" role="alert" style={style} ref={ref} {...handlers}>
      <span>{notice.text}</span>
      {(notice.kind === 'archived' || typeof notice.undo === 'function') && (
        <button type="button" className="btn btn-ghost" onClick={() => notice.undo?.()}>Undo</button>
      )}
      <button type="button" className="btn btn-ghost" onClick={onDismiss}>Dismiss</button>
    </div>
  )
}
