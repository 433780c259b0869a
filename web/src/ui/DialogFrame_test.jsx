// The dialog frame's keyboard, focus and scrim rules, and the popover's fit.
import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AnchoredPopover, fitVertically } from './AnchoredPopover.jsx'
import { DialogFrame } from './DialogFrame.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let root
let outside
beforeEach(() => {
  const container = document.createElement('div')
  document.body.append(container)
  outside = document.createElement('button')
  outside.textContent = 'outside'
  document.body.append(outside)
  root = createRoot(container)
})
afterEach(async () => {
  await act(async () => root.unmount())
  document.body.replaceChildren()
})

async function open(props) {
  const cancel = vi.fn()
  await act(async () => root.render(
    <DialogFrame title="Rename" onCancel={cancel} onSubmit={() => {}} {...props}>
      <div className="body"><input aria-label="Name" /></div>
      <div className="actions"><button type="button">Cancel</button><button type="submit" className="btn btn-primary">Save</button></div>
    </DialogFrame>,
  ))
  const scrim = document.querySelector('.scrim')
  const form = scrim.querySelector('form')
  return { cancel, scrim, form, fields: [...form.querySelectorAll('input, button')] }
}

const key = (target, k, extra = {}) => act(async () => {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }))
})
const press = (down, up) => act(async () => {
  down.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))
  up.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
})

describe('DialogFrame', () => {
  it('is labelled by its title and focuses the first control', async () => {
    const { form, fields } = await open({})
    expect(form.getAttribute('role')).toBe('dialog')
    expect(document.getElementById(form.getAttribute('aria-labelledby')).textContent).toBe('Rename')
    expect(document.activeElement).toBe(fields[0])
  })

  it('cycles Tab inside and brings stray focus back', async () => {
    const { fields } = await open({})
    fields[2].focus()
    await key(fields[2], 'Tab')
    expect(document.activeElement).toBe(fields[0])
    await key(fields[0], 'Tab', { shiftKey: true })
    expect(document.activeElement).toBe(fields[2])
    await act(async () => outside.focus())
    expect(document.activeElement).toBe(fields[0])
  })

  it('lets only the dialog opened last keep the focus, and the one under it again once that closes', async () => {
    const { fields } = await open({})
    const overRoot = createRoot(document.body.appendChild(document.createElement('div')))
    const over = () => act(async () => overRoot.render(
      <DialogFrame title="Over" onCancel={() => {}}><input aria-label="Over" /><button type="button">Go</button></DialogFrame>,
    ))
    let moves = 0
    const count = () => { moves += 1 }
    document.addEventListener('focusin', count)
    try {
      await over()
      const [overField] = document.querySelectorAll('form')[1].querySelectorAll('input')
      expect(document.activeElement).toBe(overField)
      // The dialog underneath changing its focus target leaves the focus alone.
      await open({ focus: fields[1] })
      await act(async () => outside.focus())
      expect(document.activeElement).toBe(overField)
      expect(moves).toBeLessThan(10)

      await act(async () => overRoot.unmount())
      await act(async () => outside.focus())
      expect(document.activeElement).toBe(fields[1])
    } finally {
      document.removeEventListener('focusin', count)
    }
  })

  it.each([
    ['a plain dialog', {}, 1, 1],
    ['an alert dialog', { alert: true }, 1, 0],
    ['a busy dialog', { busy: true }, 0, 0],
  ])('%s: Escape and scrim clicks', async (_, props, escapes, scrimClicks) => {
    const { cancel, scrim, form } = await open(props)
    await key(form.querySelector('input'), 'Escape')
    expect(cancel).toHaveBeenCalledTimes(escapes)
    await press(scrim, scrim)
    expect(cancel).toHaveBeenCalledTimes(escapes + scrimClicks)
  })

  it('stays open after a drag from inside ends on the scrim', async () => {
    const { cancel, scrim, form } = await open({})
    await press(form, scrim)
    expect(cancel).not.toHaveBeenCalled()
  })
})

describe('popover fit', () => {
  it('opens above near the bottom and stays above when it shrinks', () => {
    const first = fitVertically({ anchorTop: 500, anchorBottom: 520, height: 200, hostHeight: 600, wasAbove: false })
    expect(first).toEqual({ above: true, top: 294 })
    const shrunk = fitVertically({ anchorTop: 500, anchorBottom: 520, height: 40, hostHeight: 600, wasAbove: first.above })
    expect(shrunk).toEqual({ above: true, top: 454 })
    expect(fitVertically({ anchorTop: 10, anchorBottom: 30, height: 900, hostHeight: 600, wasAbove: false }).top).toBe(8)
  })
})

describe('anchored popover', () => {
  // A 600px window with a button 500px down; a menu is 40px per item.
  function place() {
    const host = document.createElement('div')
    host.className = 'window'
    host.getBoundingClientRect = () => ({ top: 0, left: 0, height: 600, width: 800, bottom: 600, right: 800 })
    const anchor = document.createElement('button')
    anchor.getBoundingClientRect = () => ({ top: 500, bottom: 520, left: 100, right: 130, height: 20, width: 30 })
    host.append(anchor)
    document.body.append(host)
    return { host, anchor, left: 100, top: 526 }
  }
  const heights = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight')
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
      configurable: true, get() { return this.classList.contains('popover') ? this.children.length * 40 : 0 },
    })
  })
  afterEach(() => { Object.defineProperty(HTMLElement.prototype, 'offsetHeight', heights) })

  const menu = (open, items) => (
    <AnchoredPopover open={open} close={() => {}} label="More">
      {Array.from({ length: items }, (_, i) => <button key={i} type="button" role="menuitem">{`Item ${i}`}</button>)}
    </AnchoredPopover>
  )
  const top = () => document.querySelector('.popover')?.style.top

  it('lets a menu grow with its items up to the window edge, and keeps a menu with a width of its own to it', async () => {
    const open = place()
    Object.defineProperty(open.host, 'clientWidth', { value: 800 })
    await act(async () => root.render(menu(open, 2)))
    const style = document.querySelector('.popover').style
    expect([style.minWidth, style.maxWidth]).toEqual(['180px', '692px'])
    await act(async () => root.render(
      <AnchoredPopover open={open} close={() => {}} label="Tag" width={220} maxWidth={220}><span /></AnchoredPopover>))
    expect(document.querySelector('.popover').style.maxWidth).toBe('220px')
  })

  it('stays above its anchor for the rest of an opening, and a new opening starts below', async () => {
    const open = place()
    await act(async () => root.render(menu(open, 5)))
    expect(top()).toBe('294px')
    // The menu turns into a shorter list (a stack chooser, say): still above.
    await act(async () => root.render(menu(open, 1)))
    expect(top()).toBe('454px')
    await act(async () => root.render(menu(null, 1)))
    await act(async () => root.render(menu({ ...open }, 1)))
    expect(top()).toBe('526px')
  })
})
