// The typing held while a card's edit opens: plain characters and Backspace
// over them are held for that card only; shortcuts, other keys and keys for
// a focused field pass; a later press of the pointer ends the hold. Keys that
// came onto the card just before its double-click go first.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cardPressed, dropHeldTyping, HOLD_LIMIT_MS, holdTyping, STRAY_MS, strayCardKey, takeHeldTyping } from './held_typing.js'

const press = (key, init = {}) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })
  document.body.dispatchEvent(event)
  return event.defaultPrevented
}

beforeEach(() => { vi.useFakeTimers() })
afterEach(() => {
  dropHeldTyping()
  vi.useRealTimers()
  document.body.replaceChildren()
})

describe('held typing', () => {
  it('holds characters and Backspace over them for the card that opens', () => {
    holdTyping('n1')
    const held = ['T', 'y', 'p', 'x', 'Backspace', 'e', ' ', 'd'].map((k) => press(k))
    expect(held).toEqual([true, true, true, true, true, true, true, true])
    expect([press('Escape'), press('z', { ctrlKey: true }), press('Enter')]).toEqual([false, false, false])
    expect(takeHeldTyping('n2')).toBe('')
    expect(takeHeldTyping('n1')).toBe('Type d')
    expect(press('a')).toBe(false)
    expect(takeHeldTyping('n1')).toBe('')
  })

  it.each([
    ['right after the press they go first', 0, 'n1', 'Tab'],
    ['an edit of another card does not take them', 0, 'n2', 'b'],
    ['too long after the press they are not kept', STRAY_MS + 1, 'n1', 'b'],
  ])('keys that came onto the card before its edit: %s', (_, later, card, want) => {
    cardPressed('n1')
    strayCardKey('n1', 'T')
    strayCardKey('n1', 'Shift')
    vi.advanceTimersByTime(later)
    strayCardKey('n1', 'a')
    holdTyping(card)
    press('b')
    expect(takeHeldTyping(card)).toBe(want)
  })

  it('leaves a focused field its keys', () => {
    const field = document.createElement('input')
    document.body.append(field)
    field.focus()
    holdTyping('n1')
    expect(press('a')).toBe(false)
    expect(takeHeldTyping('n1')).toBe('')
  })

  it.each([
    ['a later press of the pointer', () => {
      vi.advanceTimersByTime(0)
      document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    }],
    ['the time limit', () => vi.advanceTimersByTime(HOLD_LIMIT_MS)],
  ])('ends at %s', (_, end) => {
    holdTyping('n1')
    press('a')
    end()
    expect(press('b')).toBe(false)
    expect(takeHeldTyping('n1')).toBe('')
  })
})
