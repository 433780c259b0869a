// The windowing of the list: only the items in and near the view are
// drawn, plus the day head that sticks at the top (stream view) and the
// cards being edited or focused (`keepIds`), so they stay in the page.
// The sticky head's room is kept as the scroll container's top padding,
// and the items are measured again whenever they change other than at
// the end. Hidden with the stage (Settings, the import screen), the list
// keeps its sizes and its scroll place for when it shows again.
import { measureElement as measuredSize, useVirtualizer } from '@tanstack/react-virtual'
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { GRID_ESTIMATE, HEAD_ESTIMATE, NOTE_ESTIMATE, OVERSCAN, SCROLL_PADDING_END } from './grid.js'

/** {virtualizer, virtualItems, stickyIndex}: `stickyIndex.current` is the sticky head's item. */
export function useStreamWindowing({ items, grid, lanes, scrollEl, listRef, indexOfId, keepIds }) {
  const stickyIndex = useRef(0)
  // The room the sticky day head takes at the top of the view (its measured
  // height and the gap under it): a card scrolled to, by the list or by the
  // browser's own focus scrolling, lands below it rather than under it.
  const [headRoom, setHeadRoom] = useState(HEAD_ESTIMATE)
  const keep = keepIds.filter((id) => id != null).map((id) => indexOfId.get(id)).filter((i) => i !== undefined)

  // The windowing lays out every item again whenever the key function
  // changes: kept for as long as the items are, a render costs the window,
  // not the whole stack.
  const estimateSize = useCallback(
    (i) => (grid ? GRID_ESTIMATE : items[i]?.type === 'head' ? HEAD_ESTIMATE : NOTE_ESTIMATE),
    [grid, items],
  )
  const getItemKey = useCallback((i) => items[i]?.key ?? i, [items])
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollEl,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    lanes,
    scrollPaddingStart: grid ? 0 : headRoom,
    // An item inside a hidden stage has no box and measures 0: it keeps the
    // size it had, or the cards above the view would shrink to nothing and
    // grow back, each change moving the scroll place.
    measureElement: (el, entry, instance) => (el.getClientRects().length === 0
      ? instance.measurementsCache[instance.indexFromElement(el)]?.size ?? estimateSize(instance.indexFromElement(el))
      : measuredSize(el, entry, instance)),
    paddingEnd: SCROLL_PADDING_END,
    rangeExtractor: (range) => {
      const out = new Set()
      for (let i = Math.max(0, range.startIndex - range.overscan); i <= Math.min(range.count - 1, range.endIndex + range.overscan); i++) out.add(i)
      if (!grid) {
        let head = range.startIndex
        while (head > 0 && items[head]?.type !== 'head') head--
        if (items[head]?.type === 'head') { stickyIndex.current = head; out.add(head) }
      }
      for (const i of keep) out.add(i)
      return [...out].sort((a, b) => a - b)
    },
  })
  const virtualItems = virtualizer.getVirtualItems()
  const stickySize = grid ? 0 : virtualizer.measurementsCache[stickyIndex.current]?.size ?? HEAD_ESTIMATE
  useLayoutEffect(() => {
    const room = Math.ceil(stickySize)
    if (room > 0 && room !== headRoom) setHeadRoom(room)
  }, [stickySize, headRoom])
  useLayoutEffect(() => {
    if (!scrollEl) return undefined
    scrollEl.style.scrollPaddingTop = grid ? '' : `${headRoom}px`
    return () => { scrollEl.style.scrollPaddingTop = '' }
  }, [scrollEl, grid, headRoom])

  // A hidden scroll container loses its box and, with it, its scroll place:
  // the place it had while shown is put back as it shows again, before paint.
  useLayoutEffect(() => {
    if (!scrollEl || typeof ResizeObserver === 'undefined') return undefined
    const hasBox = () => scrollEl.getClientRects().length > 0
    let shown = hasBox()
    let place = scrollEl.scrollTop
    const onScroll = () => { if (shown && hasBox()) place = scrollEl.scrollTop }
    const observer = new ResizeObserver(() => {
      const now = hasBox()
      if (now && !shown && scrollEl.scrollTop !== place) scrollEl.scrollTop = place
      shown = now
    })
    scrollEl.addEventListener('scroll', onScroll, { passive: true })
    observer.observe(scrollEl)
    return () => {
      observer.disconnect()
      scrollEl.removeEventListener('scroll', onScroll)
    }
  }, [scrollEl])

  // Items that keep their place keep their measured column; any other change starts the columns again.
  const lastKeys = useRef([])
  useLayoutEffect(() => {
    const keys = items.map((i) => i.key)
    const prev = lastKeys.current
    const kept = prev.every((k, i) => keys[i] === k)
    lastKeys.current = keys
    if (!kept) {
      virtualizer.measure()
      // measure() forgets every size, and a drawn item is measured again only
      // when it resizes (and not at all while the list scrolls): take the
      // drawn ones' sizes now, or they keep the estimate and overlap.
      for (const el of listRef.current?.querySelectorAll(':scope > [data-index]') ?? []) {
        virtualizer.getMeasurements()
        virtualizer.resizeItem(Number(el.dataset.index), Math.round(el.getBoundingClientRect().height))
      }
    }
  }, [items, virtualizer])

  // After every render: a scroll the windowing missed (the offset moved
  // while it was busy, or without a scroll event) is told to it again, so
  // it draws the items that are really in view. A hidden list reads 0 for
  // its offset: told that, the windowing would draw the top of the stream
  // and lose its place, so it waits until the list shows again.
  useEffect(() => {
    if (!scrollEl || scrollEl.getClientRects().length === 0) return
    if (Math.abs((virtualizer.scrollOffset ?? 0) - scrollEl.scrollTop) <= 1) return
    queueMicrotask(() => scrollEl.dispatchEvent(new Event('scroll')))
  })

  return { virtualizer, virtualItems, stickyIndex }
}
