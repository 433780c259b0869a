import { afterEach, describe, expect, it } from 'vitest'
import { attachmentAdd, captureDetect, noteTrash } from './commands.js'
import { installFakeShell } from '../test/fake_shell.js'

describe('commands by name', () => {
  let fake
  afterEach(() => fake?.remove())

  // An optional field left out stays off the wire rather than going as undefined.
  it.each([
    ['capture_detect without options', () => captureDetect({ html: '<p>a</p>' }), { html: '<p>a</p>' }],
    ['capture_detect with null options', () => captureDetect({ html: '<p>a</p>', options: null }), { html: '<p>a</p>', options: null }],
    ['note_trash alone', () => noteTrash({ ids: ['n1'] }), { ids: ['n1'] }],
    ['note_trash keeping notes', () => noteTrash({ ids: ['n1'], onlyTrash: true }), { ids: ['n1'], onlyTrash: true }],
  ])('sends %s with exactly the given fields', (_, call, args) => {
    fake = installFakeShell()
    call()
    expect(Object.keys(fake.calls[0].args).sort()).toEqual(Object.keys(args).sort())
    expect(fake.calls[0].args).toEqual(args)
  })

  it('sends a picture as the raw bytes', () => {
    fake = installFakeShell()
    const bytes = new Uint8Array([1, 2, 3])
    attachmentAdd(bytes)
    expect(fake.calls[0]).toMatchObject({ command: 'attachment_add' })
    expect(fake.calls[0].args).toBe(bytes)
  })
})
