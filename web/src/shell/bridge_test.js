import { afterEach, describe, expect, it } from 'vitest'
import { attachmentUrl, invokeCommand, shellPresent, toCommandError } from './bridge.js'
import { listenEvent, onDataChanged, onVaultUnlocked } from './events.js'
import { installFakeShell } from '../test/fake_shell.js'

const INTERNAL = { code: 'internal', message: 'Quillory could not run that command.', path: null }

describe('toCommandError', () => {
  it.each([
    ['a CommandError object', { code: 'not_found', message: 'Gone.', path: '/a/b' },
      { code: 'not_found', message: 'Gone.', path: '/a/b' }],
    ['a numeric path', { code: 'io', message: 'Disk.', path: 7 }, { code: 'io', message: 'Disk.', path: null }],
    ['no path', { code: 'busy', message: 'Busy.' }, { code: 'busy', message: 'Busy.', path: null }],
    ['a rejection text', 'Command app_version not allowed by ACL', INTERNAL],
    ['an exception', new TypeError('x is undefined'), INTERNAL],
    ['null', null, INTERNAL],
    ['a numeric code', { code: 3, message: 'x' }, INTERNAL],
    ['no message', { code: 'busy' }, INTERNAL],
  ])('normalises %s', (_, value, expected) => {
    expect(toCommandError(value)).toEqual(expected)
  })
})

describe('invokeCommand', () => {
  let fake
  afterEach(() => fake?.remove())

  it('sends an empty object when called without arguments and resolves with the value', async () => {
    fake = installFakeShell()
    const answer = invokeCommand('app_version')
    expect(fake.calls[0]).toMatchObject({ command: 'app_version', args: {} })
    fake.calls[0].resolve('0.1.0')
    await expect(answer).resolves.toBe('0.1.0')
  })

  it('rejects with a CommandError whatever the shell rejected with', async () => {
    fake = installFakeShell()
    const refused = invokeCommand('note_get', { noteId: 'x' })
    fake.calls[0].reject('Command note_get not allowed by ACL')
    await expect(refused).rejects.toEqual(INTERNAL)

    const failed = invokeCommand('note_get', { noteId: 'x' })
    fake.calls[1].reject({ code: 'not_found', message: 'That note is gone.', path: null })
    await expect(failed).rejects.toEqual({ code: 'not_found', message: 'That note is gone.', path: null })
  })

  it('rejects with a CommandError and reports no shell in a plain browser', async () => {
    expect(shellPresent()).toBe(false)
    await expect(invokeCommand('app_version')).rejects.toEqual(INTERNAL)
    expect(attachmentUrl('ab12')).toBe('http://attachment.localhost/ab12')
  })
})

describe('listenEvent', () => {
  let fake
  afterEach(() => fake?.remove())

  it('hands the payload alone, and nothing for the argument-less helpers', async () => {
    fake = installFakeShell()
    const seen = []
    const unlisten = await onDataChanged((...a) => seen.push(['data', ...a]))
    await onVaultUnlocked((...a) => seen.push(['vault', ...a]))
    fake.emit('data-changed', { area: 'notes', counter: 4 })
    fake.emit('vault-unlocked', { at: 'x' })
    expect(seen).toEqual([['data', { area: 'notes', counter: 4 }], ['vault']])

    await unlisten()
    fake.emit('data-changed', { area: 'notes' })
    expect(seen).toHaveLength(2)
  })

  it('rejects when the shell refuses the listener', async () => {
    fake = installFakeShell({ refuse: ['stack-menu'] })
    await expect(listenEvent('stack-menu', () => {})).rejects.toMatch(/not allowed/)
  })
})
