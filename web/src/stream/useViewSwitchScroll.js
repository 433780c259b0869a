// A switch between stream and grid view keeps the focused card at the top
// of the view, else goes to the top: the place is held for a few frames
// while the new layout settles, until the user scrolls, clicks or types.
import { useEffect, useRef } from 'react'

export function useViewSwitchScroll({ view, scrollEl, indexOfId, virtualizer }) {
  const lastView = useRef(view)
  useEffect(() => {
    if (lastView.current === view || !scrollEl) { lastView.current = view; return undefined }
    lastView.current = view
    const focused = scrollEl.contains(document.activeElement) ? document.activeElement.closest('article[data-id]')?.getAttribute('data-id') : null
    const at = focused ? indexOfId.get(focused) : undefined
    let frames = 0
    let held = 0
    let frame = 0
    let stopped = false
    const stop = () => { stopped = true; cancelAnimationFrame(frame) }
    const tick = () => {
      if (stopped) return
      const target = at === undefined ? 0 : (virtualizer.getOffsetForIndex(at, 'start')?.[0] ?? 0)
      held = Math.abs(scrollEl.scrollTop - target) <= 1 ? held + 1 : 0
      if (held === 0) scrollEl.scrollTop = target
      if (held >= 4 || ++frames >= 40) return
      frame = requestAnimationFrame(tick)
    }
    frame = requestAnimationFrame(tick)
    for (const type of ['wheel', 'pointerdown', 'keydown']) scrollEl.addEventListener(type, stop, { once: true })
    return () => {
      stop()
      for (const type of ['wheel', 'pointerdown', 'keydown']) scrollEl.removeEventListener(type, stop)
    }
  }, [view, scrollEl, indexOfId, virtualizer])
}
