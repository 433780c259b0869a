import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { queryKey, useQuery } from './query.js'
import { reads } from './commands.js'
import { installFakeShell } from '../test/fake_shell.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

// Renders one query and exposes its latest result; `rerender` changes its inputs.
function mountQuery(initial) {
  const seen = { current: null }
  function Probe({ query, areas, events }) {
    seen.current = useQuery(query, areas, events)
    return null
  }
  const container = document.createElement('div')
  const root = createRoot(container)
  const render = async (props) => act(async () => root.render(<Probe {...props} />))
  return {
    seen,
    render,
    unmount: () => act(async () => root.unmount()),
    init: () => render(initial),
  }
}

// Lets pending promise callbacks (listener installs, settled calls) run.
const settle = () => act(async () => { for (let i = 0; i < 5; i++) await Promise.resolve() })

describe('queryKey', () => {
  // Answers are kept under this key: a read's descriptor must give the same
  // key, and send the same args, as the command and args it stands for.
  it.each([
    ['no read', null, ''],
    ['a read without arguments', reads.generalSettings(), 'general_settings {}'],
    ['a read with arguments', reads.stackList({ includeArchived: true }), 'stack_list {"includeArchived":true}'],
    ['a nested query', reads.streamIndex({ query: { stackId: 's1', filter: 'all', sort: 'newest', tag: null } }),
      'stream_index {"query":{"stackId":"s1","filter":"all","sort":"newest","tag":null}}'],
  ])('keys %s', (_, query, key) => {
    expect(queryKey(query)).toBe(key)
  })
})

describe('useQuery', () => {
  let fake
  let view
  beforeEach(() => { fake = installFakeShell() })
  afterEach(async () => {
    await view?.unmount()
    fake.remove()
  })

  it('calls only after its listeners are installed, then shows the answer', async () => {
    view = mountQuery({ query: reads.stackList({ includeArchived: false }), areas: ['stacks'] })
    await view.init()
    expect(view.seen.current.read).toEqual({ status: 'loading' })
    await settle()
    expect(fake.listenerCount('data-changed')).toBe(1)
    const [call] = fake.callsOf('stack_list')
    expect(call).toMatchObject({ args: { includeArchived: false }, listening: 1 })
    call.resolve(['a'])
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'ready', value: ['a'] })
  })

  it('coalesces ten notices during a fetch into one extra fetch and ignores other areas', async () => {
    view = mountQuery({ query: { command: 'note_rows', args: null }, areas: ['notes', 'tags'] })
    await view.init()
    await settle()
    fake.emit('data-changed', { area: 'vault' })
    expect(fake.callsOf('note_rows')).toHaveLength(1)
    for (let i = 0; i < 10; i++) fake.emit('data-changed', { area: 'notes' })
    fake.callsOf('note_rows')[0].resolve(1)
    await settle()
    expect(fake.callsOf('note_rows')).toHaveLength(2)
    fake.callsOf('note_rows')[1].resolve(2)
    await settle()
    expect(fake.callsOf('note_rows')).toHaveLength(2)
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 2 })
  })

  it('shows loading after an argument change and drops the old answer', async () => {
    view = mountQuery({ query: { command: 'note_get', args: { noteId: 'A' } } })
    await view.init()
    await settle()
    await view.render({ query: { command: 'note_get', args: { noteId: 'B' } } })
    await settle()
    const [oldCall, newCall] = fake.callsOf('note_get')
    expect(newCall.args).toEqual({ noteId: 'B' })
    oldCall.resolve('note A')
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'loading' })
    newCall.resolve('note B')
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 'note B' })
  })

  it('neither refetches nor resets for new arguments with the same content', async () => {
    view = mountQuery({ query: { command: 'note_get', args: { noteId: 'A' } } })
    await view.init()
    await settle()
    fake.calls[0].resolve('note A')
    await settle()
    await view.render({ query: { command: 'note_get', args: { noteId: 'A' } } })
    await settle()
    expect(fake.calls).toHaveLength(1)
    expect(view.seen.current.read.status).toBe('ready')
  })

  it('replace during a fetch shows the value at once, drops the fetch and reads once more', async () => {
    view = mountQuery({ query: { command: 'note_get', args: { noteId: 'A' } } })
    await view.init()
    await settle()
    await act(async () => view.seen.current.replace('optimistic'))
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 'optimistic' })
    fake.calls[0].resolve('stale')
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 'optimistic' })
    expect(fake.calls).toHaveLength(2)
    fake.calls[1].resolve('confirmed')
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 'confirmed' })
  })

  it('turns a failure into failed, and a later notice can make it ready again', async () => {
    view = mountQuery({ query: { command: 'vault_status', args: null }, areas: [], events: ['vault-locked'] })
    await view.init()
    await settle()
    fake.calls[0].reject('Command vault_status not allowed by ACL')
    await settle()
    expect(view.seen.current.read).toEqual({
      status: 'failed',
      error: { code: 'internal', message: 'Quillory could not run that command.', path: null },
    })
    fake.emit('vault-locked', null)
    fake.calls[1].resolve('locked')
    await settle()
    expect(view.seen.current.read).toEqual({ status: 'ready', value: 'locked' })
  })

  it('ignores events outside its list and still reads when a listener is refused', async () => {
    fake.remove()
    fake = installFakeShell({ refuse: ['hotkey-status'] })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    view = mountQuery({ query: { command: 'hotkey_status', args: null }, areas: [], events: ['stack-menu', 'hotkey-status'] })
    await view.init()
    await settle()
    expect(fake.listenerCount('stack-menu')).toBe(0)
    expect(warn).toHaveBeenCalledWith('hotkey_status will not refresh on its own: a listener was refused',
      expect.stringMatching(/not allowed/))
    expect(fake.calls).toHaveLength(1)
    expect(fake.calls[0].listening).toBe(1)
    warn.mockRestore()
  })

  it('removes its listeners when it ends and reads nothing for a null command', async () => {
    view = mountQuery({ query: { command: 'stack_list', args: null }, areas: ['stacks'] })
    await view.init()
    await settle()
    await view.render({ query: null, areas: ['stacks'] })
    await settle()
    expect(fake.listenerCount('data-changed')).toBe(0)
    fake.emit('data-changed', { area: 'stacks' })
    fake.calls[0].resolve('late')
    await settle()
    expect(fake.calls).toHaveLength(1)
    expect(view.seen.current.read).toEqual({ status: 'loading' })
  })
})
