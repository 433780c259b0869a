// The self-saving of an edit: one save after a quiet while, one more right
// after a save that a change overtook, a failed save retried by the flush.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { deferred } from '../test/fake_shell.js'
import { DebouncedSaver } from './debounced_saver.js'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('DebouncedSaver', () => {
  it('saves once after the delay, and once more after a change during a slow save', async () => {
    const saves = []
    const saver = new DebouncedSaver(800)
    saver.use(() => { const d = deferred(); saves.push(d); return d.promise }, () => {})
    saver.changed()
    saver.changed()
    await vi.advanceTimersByTimeAsync(799)
    expect(saves).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(saves).toHaveLength(1)
    saver.changed()
    await vi.advanceTimersByTimeAsync(800)
    expect(saves).toHaveLength(1)
    saves[0].resolve()
    await vi.advanceTimersByTimeAsync(0)
    expect(saves).toHaveLength(2)
    saves[1].resolve()
    await saver.flush()
    expect(saves).toHaveLength(2)
  })

  it('reports a failure as a CommandError and retries on flush', async () => {
    const errors = []
    let fail = true
    let count = 0
    const saver = new DebouncedSaver(800)
    saver.use(async () => { count++; if (fail) throw { code: 'busy', message: 'Busy.' } }, (e) => errors.push(e))
    saver.changed()
    await saver.flush()
    expect(errors).toEqual([{ code: 'busy', message: 'Busy.', path: null }])
    fail = false
    await saver.flush()
    expect(count).toBe(2)
    await saver.flush()
    expect(count).toBe(2)
  })
})
