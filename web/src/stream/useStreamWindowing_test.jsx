// The windowing follows the scroll container even where the container moved
// without telling it (a scroll that came while it was busy): after a render
// that finds the two apart, the container is made to say where it is.
import { act, useRef } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mountRoot } from '../test/mount.js'
import { useStreamWindowing } from './useStreamWindowing.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const items = Array.from({ length: 200 }, (_, i) => ({ type: 'note', key: `note:${i}`, row: { id: `${i}` } }))

function List({ scrollEl, tick }) {
  const listRef = useRef(null)
  const { virtualItems } = useStreamWindowing({
    items, grid: false, lanes: 1, scrollEl, listRef, indexOfId: new Map(), keepIds: [],
  })
  return <div ref={listRef} data-tick={tick}>{virtualItems.map((v) => <div key={v.key} data-index={v.index} />)}</div>
}

describe('the stream’s windowing', () => {
  let mount
  let scrollEl
  let top
  let scrolls
  let shown
  beforeEach(() => {
    mount = mountRoot()
    scrollEl = document.createElement('div')
    top = 0
    scrolls = 0
    Object.defineProperty(scrollEl, 'scrollTop', { configurable: true, get: () => top, set: (v) => { top = v } })
    Object.defineProperty(scrollEl, 'clientHeight', { configurable: true, get: () => 600 })
    shown = true
    scrollEl.getClientRects = () => (shown ? [{ top: 0, height: 600 }] : [])
    scrollEl.addEventListener('scroll', () => { scrolls += 1 })
    document.body.append(scrollEl)
  })
  afterEach(async () => {
    await mount.unmount()
    scrollEl.remove()
  })

  it('asks the container to say its place again when a render finds them apart', async () => {
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={0} />))
    expect(scrolls).toBe(0)
    top = 4000 // moved without a scroll event
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={1} />))
    await act(async () => {})
    expect(scrolls).toBe(1)
    const drawn = () => [...document.querySelectorAll('[data-index]')].map((el) => Number(el.dataset.index))
    expect(Math.min(...drawn())).toBeGreaterThan(40)
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={2} />))
    expect(scrolls).toBe(1)
  })

  it('leaves a hidden container alone, whose place reads 0 until it shows again', async () => {
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={0} />))
    top = 4000
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={1} />))
    await act(async () => {})
    scrolls = 0
    shown = false
    top = 0
    await act(async () => mount.root.render(<List scrollEl={scrollEl} tick={2} />))
    await act(async () => {})
    expect(scrolls).toBe(0)
    expect(Math.min(...[...document.querySelectorAll('[data-index]')].map((el) => Number(el.dataset.index)))).toBeGreaterThan(40)
  })
})
