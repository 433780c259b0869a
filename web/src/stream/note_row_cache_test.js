import { describe, expect, it } from 'vitest'
import { deferred } from '../test/fake_shell.js'
import { CACHE_LIMIT, NoteRowCache } from './note_row_cache.js'

const note = (id, html = `<p>${id}</p>`) => ({ id, body: { html, plainText: id } })

function setup() {
  const loads = []
  const cache = new NoteRowCache({
    fetchRows: (ids) => { const d = deferred(); loads.push({ ids, ...d }); return d.promise },
  })
  cache.start()
  return { cache, loads }
}

const settle = () => new Promise((r) => setTimeout(r, 0))

describe('NoteRowCache', () => {
  it('loads in batches of 50 and marks absent notes missing', async () => {
    const { cache, loads } = setup()
    const ids = Array.from({ length: 120 }, (_, i) => `n${i}`)
    cache.want(ids, 0)
    expect(loads.map((l) => l.ids.length)).toEqual([50, 50, 20])
    cache.want(ids, 0)
    expect(loads).toHaveLength(3)
    loads[0].resolve(loads[0].ids.slice(1).map((id) => note(id)))
    await settle()
    expect(cache.get('n0')).toEqual({ status: 'missing' })
    expect(cache.get('n1').row.id).toBe('n1')
  })

  it('an answer from before a purge is dropped; the purge withholds what was shown', async () => {
    const { cache, loads } = setup()
    cache.want(['a'], 0)
    loads[0].resolve([note('a')])
    await settle()
    cache.want(['a'], 0)
    expect(loads).toHaveLength(1)
    cache.invalidate()
    cache.want(['a'], 0)
    cache.purge()
    expect(cache.get('a')).toEqual({ status: 'withheld' })
    loads[1].resolve([note('a', '<p>old</p>')])
    await settle()
    expect(cache.get('a')).toEqual({ status: 'withheld' })
    cache.want(['a'], 0)
    loads[2].resolve([note('a', '<p>new</p>')])
    await settle()
    expect(cache.get('a').row.body.html).toBe('<p>new</p>')
  })

  it('a purge loads the rows last drawn again at once, once for a change announced with it', async () => {
    const { cache, loads } = setup()
    cache.want(['a', 'b'], 40)
    loads[0].resolve([note('a'), note('b')])
    await settle()
    cache.purge()
    cache.invalidate()
    await Promise.resolve()
    expect(loads.map((l) => l.ids)).toEqual([['a', 'b'], ['a', 'b']])
    cache.want(['a', 'b'], 40)
    expect(loads).toHaveLength(2)
    loads[1].resolve([note('a', '<p>sealed</p>'), note('b')])
    await settle()
    expect(cache.get('a').row.body.html).toBe('<p>sealed</p>')
  })

  it('a landed row is not replaced by a load of the same generation', async () => {
    const { cache, loads } = setup()
    cache.want(['a'], 0)
    cache.land(note('a', '<p>saved</p>'), cache.stamp())
    loads[0].resolve([note('a', '<p>stale</p>')])
    await settle()
    expect(cache.get('a').row.body.html).toBe('<p>saved</p>')
  })

  it('keeps the old row on failure and retries only at another scroll offset or generation', async () => {
    const { cache, loads } = setup()
    cache.want(['a', 'b'], 0)
    loads[0].resolve([note('a')])
    await settle()
    cache.invalidate()
    cache.want(['a', 'c'], 0)
    loads[1].reject(new Error('down'))
    await settle()
    expect(cache.get('a').status).toBe('ready')
    expect(cache.get('b')).toEqual({ status: 'missing' })
    expect(cache.get('c')).toEqual({ status: 'failed' })
    cache.want(['a', 'c'], 0)
    expect(loads).toHaveLength(2)
    cache.want(['a', 'c'], 40)
    expect(loads).toHaveLength(3)
  })

  it('keeps at most 500 entries, evicting the least recently wanted', async () => {
    const { cache, loads } = setup()
    const ids = Array.from({ length: CACHE_LIMIT + 10 }, (_, i) => `n${i}`)
    cache.want(ids.slice(0, CACHE_LIMIT), 0)
    for (const l of loads) l.resolve(l.ids.map((id) => note(id)))
    await settle()
    cache.want(['n0'], 0)
    cache.want(ids.slice(CACHE_LIMIT), 0)
    loads.at(-1).resolve(ids.slice(CACHE_LIMIT).map((id) => note(id)))
    await settle()
    expect(cache.entries.size).toBe(CACHE_LIMIT)
    expect(cache.get('n0')).not.toBe(null)
    expect(cache.get('n1')).toBe(null)
  })
})
