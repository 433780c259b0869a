// The stream's day heads follow the clock: with the window open across
// midnight, "Today" becomes "Yesterday" at midnight, and a note made after
// it heads a new "Today", without any reload or focus.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mountRoot } from '../test/mount.js'
import { useStreamItems } from './useStreamItems.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

function Heads({ rows }) {
  const { items } = useStreamItems({ rows, grid: false, sort: 'newest', format: 'written' })
  return items.filter((i) => i.type === 'head').map((i) => <h2 key={i.key}>{i.label}</h2>)
}

const row = (id, at) => ({ id, createdAt: at.toISOString(), pinned: false, kind: 'note', color: null })
const heads = () => [...document.querySelectorAll('h2')].map((h) => h.textContent)

let mount
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
  mount = mountRoot()
})
afterEach(async () => {
  await mount.unmount()
  vi.useRealTimers()
})

describe('the stream’s day heads', () => {
  it('move on at local midnight while the window stays open', async () => {
    vi.setSystemTime(new Date(2026, 11, 15, 23, 58))
    const before = row('n1', new Date(2026, 11, 15, 23, 57))
    await act(async () => mount.root.render(<Heads rows={[before]} />))
    expect(heads()).toEqual(['Today · Tuesday, December 15'])
    await act(async () => { vi.advanceTimersByTime(3 * 60_000) })
    expect(heads()).toEqual(['Yesterday · Tuesday, December 15'])
    const after = row('n2', new Date())
    await act(async () => mount.root.render(<Heads rows={[after, before]} />))
    expect(heads()).toEqual(['Today · Wednesday, December 16', 'Yesterday · Tuesday, December 15'])
  })

  it('take the day again when the window shows after the system slept past midnight', async () => {
    vi.setSystemTime(new Date(2026, 11, 15, 22, 0))
    await act(async () => mount.root.render(<Heads rows={[row('n1', new Date(2026, 11, 15, 21, 0))]} />))
    // Asleep for nine hours: the clock moved on, the timer did not.
    vi.setSystemTime(new Date(2026, 11, 16, 7, 0))
    await act(async () => window.dispatchEvent(new Event('focus')))
    expect(heads()).toEqual(['Yesterday · Tuesday, December 15'])
  })
})
