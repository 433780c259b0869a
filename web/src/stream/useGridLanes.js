// How many columns the list has: one in stream view; in grid view as many
// as its width holds, watched as the list resizes (at first guessed from
// the scroll container's width).
import { useLayoutEffect, useState } from 'react'
import { gridLanes } from './grid.js'

export function useGridLanes(listRef, scrollEl, grid) {
  const [width, setWidth] = useState(() => Math.max(0, (scrollEl?.clientWidth ?? 0) - 44))
  useLayoutEffect(() => {
    const el = listRef.current
    if (!el || typeof ResizeObserver === 'undefined') return undefined
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width))
    observer.observe(el)
    return () => observer.disconnect()
  }, [])
  return grid ? gridLanes(width) : 1
}
