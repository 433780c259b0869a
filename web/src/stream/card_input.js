// What keys, clicks and focus on a card's place in the stream do. On a
// focused card (no modifier): j / k and the arrows walk the notes, p pins,
// e edits, Enter opens "show more" (else edits), Delete trashes and x
// selects. In select mode a click selects (with Shift, a range) unless it
// lands on a control, and Shift does not select text. Focus landing on a
// card makes it the current one. Other plain keys typed on a card are kept
// for an edit of it that starts next (card/held_typing.js). Built anew on
// every render of the list.
import { cardPressed, strayCardKey } from '../card/held_typing.js'

const CARD_KEYS = ['j', 'k', 'ArrowDown', 'ArrowUp', 'p', 'e', 'Enter', 'Delete', 'x']
const CLICK_SELECT_SKIP = 'a, button, input, label, [contenteditable=""], [contenteditable=true], .popover'

export function cardInput({ items, indexOfId, cache, host, select, scrollEl, focusAsk, focusCard, markFocused }) {
  const onKey = (event, item) => {
    if (!event.target.matches?.('article[data-id]')) return
    if (event.ctrlKey || event.altKey || event.metaKey) return
    const id = item.row.id
    if (event.shiftKey || !CARD_KEYS.includes(event.key)) { strayCardKey(id, event.key); return }
    const at = indexOfId.get(id)
    const walk = (direction) => {
      for (let i = at + direction; i >= 0 && i < items.length; i += direction) {
        if (items[i].type === 'note') { focusCard(items[i].row.id); return }
      }
    }
    const key = event.key
    event.preventDefault()
    if (key === 'j' || key === 'ArrowDown') return walk(1)
    if (key === 'k' || key === 'ArrowUp') return walk(-1)
    if (event.repeat) return
    const hydrated = cache.get(id)
    if (key === 'p') { if (hydrated?.status === 'ready') host.pin(hydrated.row); return }
    if (key === 'e') { host.edit(id); return }
    if (key === 'Enter') {
      const more = event.target.querySelector('.showmore[aria-expanded=false]')
      if (more) more.click()
      else host.edit(id)
      return
    }
    if (key === 'Delete') { host.trash(id); return }
    select(id, false)
  }

  const onClick = (event, item) => {
    if (!scrollEl.classList.contains('is-selecting') || event.target.closest(CLICK_SELECT_SKIP)) return
    select(item.row.id, event.shiftKey)
  }

  const onMouseDown = (event) => {
    const card = event.target.closest?.('article[data-id]')
    if (card && event.detail <= 1) cardPressed(card.dataset.id)
    if (event.shiftKey && scrollEl.classList.contains('is-selecting') && !event.target.closest(CLICK_SELECT_SKIP)) event.preventDefault()
  }

  const onFocus = (event, item) => {
    const id = item.row.id
    const card = event.target.closest?.('article[data-id]')
    if (card && focusAsk?.id !== id) markFocused(id)
  }

  return { onKey, onClick, onMouseDown, onFocus }
}
