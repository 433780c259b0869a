import { describe, expect, it } from 'vitest'
import { cardInput } from './card_input.js'
import { gridLanes } from './grid.js'
import { keepShown, selectNote, selectedRows, startSelection } from './selection.js'
import { emptyStreamTitle, sortChoices, sortLabel } from './stream_texts.js'

const rows = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id }))

describe('selection', () => {
  it('toggles without shift and makes the note the anchor', () => {
    let s = selectNote(startSelection('s'), rows, 'b', false)
    s = selectNote(s, rows, 'd', false)
    expect([...s.ids]).toEqual(['b', 'd'])
    s = selectNote(s, rows, 'b', false)
    expect([...s.ids]).toEqual(['d'])
    expect(s.anchor).toBe('b')
  })
  it('shift adds the range from the anchor in either direction and removes nothing', () => {
    let s = selectNote(startSelection('s'), rows, 'a', false)
    s = selectNote(s, rows, 'e', false)
    s = selectNote(s, rows, 'c', true)
    expect(selectedRows(s, rows).map((r) => r.id)).toEqual(['a', 'c', 'd', 'e'])
    s = selectNote({ ...s, anchor: 'c' }, rows, 'a', true)
    expect(selectedRows(s, rows).map((r) => r.id)).toEqual(['a', 'b', 'c', 'd', 'e'])
  })
  it('shift without an anchor in the rows toggles the one note', () => {
    const s = selectNote({ stackId: 's', ids: new Set(), anchor: 'gone' }, rows, 'c', true)
    expect([...s.ids]).toEqual(['c'])
  })
  it('drops ids that left the rows, keeping the object when nothing left', () => {
    const s = { stackId: 's', ids: new Set(['a', 'x']), anchor: 'x' }
    const kept = keepShown(s, rows)
    expect([...kept.ids]).toEqual(['a'])
    expect(kept.anchor).toBe(null)
    expect(keepShown(kept, rows)).toBe(kept)
  })
})

describe('grid lanes', () => {
  it.each([[100, 1], [533, 1], [534, 2], [807, 2], [808, 3], [4000, 3]])('%i px gives %i', (w, n) => {
    expect(gridLanes(w)).toBe(n)
  })
})

describe('stream texts', () => {
  it('names the empty filter with its noun, tag and stack', () => {
    expect(emptyStreamTitle('todo', 'Work', 'urgent')).toBe('No to-do notes tagged #urgent in Work.')
    expect(emptyStreamTitle('trash', 'Home', null)).toBe('No notes in the Trash in Home.')
  })
  it('shows an unknown sort as the first and leaves manual order out where not allowed', () => {
    expect(sortLabel('bogus')).toBe('Newest first')
    expect(sortChoices(false).map(([v]) => v)).not.toContain('manual')
    expect(sortChoices(true).map(([v]) => v)).toContain('manual')
  })
})

describe('a click in select mode', () => {
  const card = (inner) => {
    const scrollEl = document.createElement('div')
    scrollEl.className = 'is-selecting'
    scrollEl.innerHTML = `<article data-id="n1">${inner}</article>`
    return scrollEl
  }
  it.each([
    ['the text of a to-do’s row', false, '<label class="todo"><input type="checkbox"><span><p id="t">Buy milk</p></span></label>'],
    ['the row of a to-do, beside its text', false, '<label class="todo" id="t"><input type="checkbox"><span><p>Buy milk</p></span></label>'],
    ['a to-do’s box', false, '<label class="todo"><input id="t" type="checkbox"><span>Buy milk</span></label>'],
    ['the head of a to-do’s card', true, '<div class="card-head"><time id="t">9:00</time></div><label class="todo"><input type="checkbox"><span>Buy milk</span></label>'],
    ['a plain note', true, '<p id="t">Plain</p>'],
    ['a link', false, '<a id="t" href="https://x.org">x</a>'],
  ])('on %s: selects %s', (_, selects, inner) => {
    const scrollEl = card(inner)
    const picked = []
    const input = cardInput({ items: [], indexOfId: new Map(), cache: null, host: null, select: (id) => picked.push(id), scrollEl })
    input.onClick({ target: scrollEl.querySelector('#t'), shiftKey: false }, { row: { id: 'n1' } })
    expect(picked).toEqual(selects ? ['n1'] : [])
  })
})
