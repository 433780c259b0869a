// The typing held while a card's edit opens: plain characters and Backspace
// over them are held for that card only; shortcuts, other keys and keys for
// a focused field pass; a later press of the pointer ends the hold.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { dropHeldTyping, HOLD_LIMIT_MS, holdTyping, takeHeldTyping } from './held_typing.js'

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
