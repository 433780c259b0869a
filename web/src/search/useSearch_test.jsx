import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { useSearch } from './useSearch.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

function Probe({ text, unlocked, out }) {
  out.current = useSearch(text, unlocked)
  return null
}

describe('useSearch', () => {
  let fake
  let root
  let container
  const out = { current: null }
  const render = (text, unlocked = false) => act(async () => root.render(<Probe text={text} unlocked={unlocked} out={out} />))
  beforeEach(async () => {
    vi.useFakeTimers()
    fake = installFakeShell()
    container = document.createElement('div')
    root = createRoot(container)
    await render('')
  })
  afterEach(async () => {
    await act(async () => root.unmount())
    fake.remove()
    vi.useRealTimers()
  })
  const hit = (noteId, extra = {}) => ({ noteId, stackId: 's', kind: 'note', createdAt: '2026-01-01T00:00:00.000Z', snippet: noteId, ...extra })

  it('sends one search 200 ms after the last of quick keystrokes', async () => {
    for (const text of ['p', 'pl', 'plu', 'plum', 'plumb']) {
      await render(text)
      await act(async () => vi.advanceTimersByTime(50))
    }
    expect(fake.callsOf('search')).toHaveLength(0)
    await act(async () => vi.advanceTimersByTime(200))
    expect(fake.callsOf('search').map((c) => c.args)).toEqual([{ query: { text: 'plumb', limit: 50 } }])
    expect(out.current.pending).toBe(true)
    await act(async () => fake.callsOf('search')[0].resolve({ hits: [hit('a')], unknownTags: [] }))
    expect(out.current.pending).toBe(false)
    expect(out.current.hits.map((h) => h.noteId)).toEqual(['a'])
  })

  it('drops a stale answer and, on a lock, the Vault’s hits', async () => {
    await render('one', true)
    await act(async () => vi.advanceTimersByTime(200))
    await render('two', true)
    await act(async () => fake.callsOf('search')[0].resolve({ hits: [hit('old')], unknownTags: [] }))
    expect(out.current.hits).toEqual([])
    await act(async () => vi.advanceTimersByTime(200))
    await act(async () => fake.callsOf('search')[1].resolve({ hits: [hit('a')], unknownTags: [] }))
    await act(async () => fake.callsOf('search_vault')[1].resolve([hit('a', { vaulted: true }), hit('v', { vaulted: true })]))
    expect(out.current.hits.map((h) => h.noteId)).toEqual(['a', 'v'])
    await act(async () => fake.emit('vault-locked', { reason: 'manual' }))
    expect(out.current.hits.map((h) => h.noteId)).toEqual(['a'])
  })

  it('treats a locked Vault’s refusal as no hits and re-runs on a data change', async () => {
    await render('x', true)
    await act(async () => vi.advanceTimersByTime(200))
    await act(async () => fake.callsOf('search')[0].resolve({ hits: [], unknownTags: ['to do'] }))
    await act(async () => fake.callsOf('search_vault')[0].reject({ code: 'vault_locked', message: 'Locked.', path: null }))
    expect(out.current.vaultError).toBe(null)
    expect(out.current.unknownTags).toEqual(['to do'])
    await act(async () => fake.emit('data-changed', { area: 'tags', counter: 2 }))
    await act(async () => vi.advanceTimersByTime(200))
    expect(fake.callsOf('search')).toHaveLength(2)
  })
})
