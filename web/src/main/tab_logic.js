// The tab strip's arithmetic: which tab a key opens or focuses, where a
// dragged tab lands, and how far the strip scrolls to show a tab. Pure.

export const stackTabId = (id) => `stack-tab-${id}`
export const STACK_PANEL_ID = 'stack-panel'
export const DRAG_THRESHOLD = 5

/** The tab index a focus key moves to from `at` among `count`, or null. */
export function focusKeyTarget(key, at, count) {
  if (count === 0) return null
  switch (key) {
    case 'ArrowRight': return (at + 1) % count
    case 'ArrowLeft': return (at - 1 + count) % count
    case 'Home': return 0
    case 'End': return count - 1
    default: return null
  }
}

/**
 * The tab index a window key opens, or null: Ctrl+Tab the next after the
 * open one, Ctrl+Shift+Tab the one before (wrapping; from the first when none
 * is open), Ctrl+1..9 the tab at that place.
 */
export function windowKeyTarget(event, openIndex, count) {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.isComposing || count === 0) return null
  if (event.key === 'Tab') {
    if (openIndex < 0) return 0
    return event.shiftKey ? (openIndex - 1 + count) % count : (openIndex + 1) % count
  }
  if (event.shiftKey) return null
  const digit = /^(?:Digit|Numpad)([1-9])$/.exec(event.code ?? '')
  if (!digit) return null
  const place = Number(digit[1]) - 1
  return place < count ? place : null
}

/**
 * The order while a tab is dragged: the tab goes before the first other tab
 * whose horizontal middle lies right of the pointer, else last.
 * `middles` maps each id to its tab's middle x.
 */
export function dragOrder(order, draggedId, pointerX, middles) {
  const others = order.filter((id) => id !== draggedId)
  const at = others.findIndex((id) => middles[id] > pointerX)
  const place = at < 0 ? others.length : at
  return [...others.slice(0, place), draggedId, ...others.slice(place)]
}

/**
 * The strip's new scrollLeft to show a tab (all in the strip's scrolled
 * coordinates: `left`/`right` of the tab, `scroll` and `width` of the strip).
 * A tab wider than the strip shows its start.
 */
export function scrollToShow({ left, right, scroll, width, margin = 0 }) {
  if (left < scroll + margin) return left - margin
  const overhang = right - (scroll + width - margin)
  if (overhang > 0) return scroll + Math.min(overhang, left - (scroll + margin))
  return scroll
}

const NAME_GROUPING = new Intl.NumberFormat('en-US')

/** The accessible name of a tab with sync conflicts. */
export function conflictLabel(name, count) {
  return count === 1 ? `${name}, 1 conflict` : `${name}, ${NAME_GROUPING.format(count)} conflicts`
}

export function conflictTitle(count) {
  return `${NAME_GROUPING.format(count)} changed on two PCs at once. Both copies kept, the older tagged #conflict.`
}
