import { describe, expect, it } from 'vitest'
import { dragOrder, focusKeyTarget, scrollToShow, windowKeyTarget } from './tab_logic.js'
import { isHelpKey } from './window_handle.js'

const key = (k, extra = {}) => ({ key: k, code: '', ctrlKey: true, altKey: false, metaKey: false, shiftKey: false, ...extra })

describe('tab keys', () => {
  it('moves focus with wrapping arrows, Home and End', () => {
    expect([focusKeyTarget('ArrowRight', 3, 4), focusKeyTarget('ArrowLeft', 0, 4), focusKeyTarget('Home', 2, 4), focusKeyTarget('End', 0, 4)])
      .toEqual([0, 3, 0, 3])
  })
  it.each([
    ['Ctrl+Tab from the last opens the first', key('Tab'), 3, 0],
    ['Ctrl+Shift+Tab from the first opens the last', key('Tab', { shiftKey: true }), 0, 3],
    ['Ctrl+Tab with none open opens the first', key('Tab'), -1, 0],
    ['Ctrl+2 opens the second', key('2', { code: 'Digit2' }), 0, 1],
    ['Ctrl+numpad 4 opens the fourth', key('4', { code: 'Numpad4' }), 0, 3],
    ['Ctrl+5 with four stacks does nothing', key('5', { code: 'Digit5' }), 0, null],
    ['Ctrl+Shift+2 does nothing', key('@', { code: 'Digit2', shiftKey: true }), 0, null],
    ['Ctrl+Alt+Tab is left alone', key('Tab', { altKey: true }), 0, null],
    ['a plain 2 is left alone', key('2', { code: 'Digit2', ctrlKey: false }), 0, null],
  ])('%s', (_, event, open, target) => {
    expect(windowKeyTarget(event, open, 4)).toBe(target)
  })
})

describe('dragging a tab', () => {
  const middles = { a: 50, b: 150, c: 250 }
  it('places the tab before the first other tab whose middle is right of the pointer', () => {
    expect(dragOrder(['a', 'b', 'c'], 'a', 170, middles)).toEqual(['b', 'a', 'c'])
    expect(dragOrder(['a', 'b', 'c'], 'c', 10, middles)).toEqual(['c', 'a', 'b'])
    expect(dragOrder(['a', 'b', 'c'], 'a', 400, middles)).toEqual(['b', 'c', 'a'])
    expect(dragOrder(['a', 'b', 'c'], 'a', 60, middles)).toEqual(['a', 'b', 'c'])
  })
})

describe('scrolling a tab into view', () => {
  it.each([
    ['left of the view comes to the margin', { left: 20, right: 120, scroll: 100, width: 300, margin: 3 }, 17],
    ['right of the view comes in by its overhang', { left: 350, right: 450, scroll: 100, width: 300, margin: 3 }, 153],
    ['wider than the strip shows its start', { left: 150, right: 600, scroll: 100, width: 300, margin: 0 }, 150],
    ['inside stays', { left: 150, right: 250, scroll: 100, width: 300, margin: 0 }, 100],
  ])('%s', (_, geometry, scroll) => {
    expect(scrollToShow(geometry)).toBe(scroll)
  })
})

describe('isHelpKey', () => {
  const plain = (k, target = document.body, extra = {}) => ({ key: k, target, ctrlKey: false, altKey: false, metaKey: false, shiftKey: k === '?', repeat: false, isComposing: false, defaultPrevented: false, ...extra })
  it('takes ? outside text fields and F1 in them too, both outside open layers only', () => {
    const input = document.createElement('input')
    const box = Object.assign(document.createElement('input'), { type: 'checkbox' })
    const editor = Object.assign(document.createElement('div'), { contentEditable: 'true' })
    document.body.append(input, box, editor)
    expect(isHelpKey(plain('?'))).toBe(true)
    expect(isHelpKey(plain('F1'))).toBe(true)
    expect(isHelpKey(plain('F1', document.body, { shiftKey: true }))).toBe(false)
    expect(isHelpKey(plain('?', input))).toBe(false)
    expect(isHelpKey(plain('?', editor))).toBe(false)
    // The window opens with the focus in the capture box: F1 still opens the keys.
    expect(isHelpKey(plain('F1', input))).toBe(true)
    expect(isHelpKey(plain('F1', editor))).toBe(true)
    expect(isHelpKey(plain('F1', editor, { ctrlKey: true }))).toBe(false)
    expect(isHelpKey(plain('?', box))).toBe(true)
    expect(isHelpKey(plain('?', document.body, { repeat: true }))).toBe(false)
    const menu = document.createElement('div')
    menu.setAttribute('role', 'menu')
    document.body.append(menu)
    expect(isHelpKey(plain('?'))).toBe(false)
    expect(isHelpKey(plain('F1', editor))).toBe(false)
    menu.remove(); input.remove(); box.remove(); editor.remove()
  })
})
