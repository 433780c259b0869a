import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { ImportScreen } from './ImportScreen.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const PATH = '/home/me/notes.txt'
const refusal = (code, message) => new Error(code, { cause: { code, message, path: null } })
const chunk = (ordinal, text, outcome) => ({
  ordinal, text, hash: `h${ordinal}`, createdAt: '2025-12-03T09:00:00.000Z', outcome,
  detection: { kind: 'note', hints: {} }, secretLike: [], matched: false, matchedSealed: false, noteBytes: text.length,
})
// A file on hold: its first paragraph cannot be placed beside a sealed note.
const PREVIEW = {
  files: [{
    path: PATH, key: PATH, stackId: 's1', stackArchived: false, mtime: '2025-12-03T09:00:00.000Z', size: 40,
    encoding: 'utf-8', chunks: [chunk(0, 'Changed since', 'held'), chunk(1, 'Plain line', 'unchanged')],
    unlinked: 0, heldFile: true, error: null,
  }],
  totalChunks: 2,
  secretLike: 0,
}
const counts = (extra) => ({
  created: 0, updated: 0, unchanged: 1, skipped: 0, vaulted: 0, held: 0, heldFile: true, twinned: 0, trashed: 0,
  oversized: 0, unlinked: 0, ...extra,
})
// What the back end answers a check: the waiting paragraph goes through only with its answer.
const checkAnswer = (call) => {
  const anyway = call.args.plan.files[0].chunks[0].importAnyway
  return {
    files: [{
      path: PATH, key: PATH, stackId: 's1', stackArchived: false, refusal: null,
      counts: counts(anyway ? { created: 1 } : { held: 1 }),
      chunks: PREVIEW.files[0].chunks.map((c, i) => ({ ...c, outcome: i === 0 ? (anyway ? 'create' : 'held') : c.outcome })),
    }],
  }
}

describe('the import screen', () => {
  let fake
  let mount
  const answer = callAnswerer(() => fake)
  const button = (name) => [...document.querySelectorAll('button')].find((b) => b.textContent === name)
  const text = () => document.body.textContent
  const show = (start) => act(async () => mount.root.render(
    <ImportScreen start={start} onLeave={vi.fn()} onOpenStack={vi.fn()} onOpenBackups={vi.fn()} />,
  ))

  beforeEach(() => {
    // The paragraph list is windowed: give it room for its cards.
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 })
    fake = installFakeShell()
    mount = mountRoot()
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
    delete HTMLElement.prototype.clientHeight
  })

  it('checks once per answer to a waiting paragraph, and the answer stays in the plan', async () => {
    await show({ from: 'files', paths: [PATH] })
    await answer('vault_status', { state: 'unlocked' })
    await answer('stack_list', [{ id: 's1', name: 'Work', color: null, archivedAt: null }])
    await answer('import_preview', PREVIEW)
    await answer('import_check', checkAnswer)
    expect(fake.callsOf('import_check')).toHaveLength(1)
    expect(text()).toContain('Waiting on you.')

    await act(async () => button('Import anyway').click())
    for (let round = 0; round < 5; round++) await answer('import_check', checkAnswer)
    const checks = fake.callsOf('import_check')
    expect(checks).toHaveLength(2)
    expect(checks[1].args.plan.files[0].chunks[0].importAnyway).toBe(true)
    expect(text()).toContain('Answered. It imports as an ordinary note.')

    await act(async () => button('Import 1 file').click())
    await settle()
    expect(fake.callsOf('import_commit')[0].args.plan.files[0].chunks[0].importAnyway).toBe(true)
  })

  const openHeldFile = async () => {
    await show({ from: 'files', paths: [PATH] })
    await answer('vault_status', { state: 'unlocked' })
    await answer('stack_list', [{ id: 's1', name: 'Work', color: null, archivedAt: null }])
    await answer('import_preview', PREVIEW)
    await answer('import_check', checkAnswer)
  }
  const press = (key) => act(async () => {
    const card = document.querySelector('[data-chunk="0"]')
    card.focus()
    card.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
  })

  it('answers a waiting paragraph with the a key and takes the answer back with it, the file still on hold', async () => {
    await openHeldFile()
    await press('a')
    await answer('import_check', checkAnswer)
    await answer('import_check', checkAnswer)
    expect(text()).toContain('Answered. It imports as an ordinary note.')
    expect(text()).toContain('This file is on hold. A note you sealed from it is no longer in it as you sealed it')
    expect(text()).not.toContain('nothing in it waits right now')

    await press('a')
    await answer('import_check', checkAnswer)
    expect(fake.callsOf('import_check').at(-1).args.plan.files[0].chunks[0].importAnyway).toBe(false)
    expect(text()).toContain('Waiting on you.')
  })

  it('counts starting a split and stopping it as two edits, which leaving names', async () => {
    await show({ from: 'files', paths: [PATH] })
    await answer('vault_status', { state: 'unlocked' })
    await answer('stack_list', [{ id: 's1', name: 'Work', color: null, archivedAt: null }])
    const twoLines = { ...PREVIEW.files[0], heldFile: false, chunks: [chunk(0, 'First line\nSecond line', 'create')] }
    await answer('import_preview', { ...PREVIEW, files: [twoLines], totalChunks: 1 })
    await answer('import_check', { files: [{ ...twoLines, refusal: null, counts: counts({ created: 1, unchanged: 0, heldFile: false }) }] })
    await act(async () => document.querySelector('[aria-label="Split here (S)"]').click())
    await act(async () => button('Done').click())
    expect(button('Done')).toBeUndefined()
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })))
    expect(document.getElementById('import-leave-body').textContent)
      .toBe('Your 2 changes to this preview go away. Nothing has been imported.')
  })

  it('shows a failed check with Try again over the problem of a failed import', async () => {
    await openHeldFile()
    await act(async () => button('Import 1 file').click())
    await answer('import_commit', refusal('io', 'The disk is gone.'))
    expect(text()).toContain('Nothing was imported.')
    await answer('import_check', refusal('io', 'The store is busy.'))
    expect(text()).toContain('Quillory couldn’t work out what this import will do. The store is busy. What’s on screen is from before your last change.')
    expect(button('Try again')).toBeTruthy()
  })

  it('says why a file the preview had no room for is left out', async () => {
    const roomless = 'This file splits into more notes than one preview can show (200,000 in all). Split the file into smaller files, or preview it with fewer files at a time.'
    await show({ from: 'files', paths: [PATH] })
    await answer('vault_status', { state: 'unlocked' })
    await answer('stack_list', [{ id: 's1', name: 'Work', color: null, archivedAt: null }])
    await answer('import_preview', {
      files: [{ ...PREVIEW.files[0], chunks: [], heldFile: false, error: { code: 'invalid_input', message: roomless, stackId: null } }],
      totalChunks: 0,
      secretLike: 0,
    })
    await settle()
    expect(text()).toContain(`${roomless} It’s left out, and the other files import as usual.`)
    expect(text()).not.toContain('It may be open in another program')
  })

  it('keeps “Nothing was read.” when the first read of kept answers fails', async () => {
    const answers = { newestAtTop: false, files: [{ path: PATH, leftOut: false, stackId: 's1', newStackName: null, chunks: [], changed: false, dropped: 0 }] }
    await show({ from: 'answers', answers })
    await answer('import_preview', refusal('no_store', 'Quillory could not open your notes.'))
    await settle()
    expect(text()).toContain('Nothing was read. Quillory could not open your notes.')
    expect(text()).not.toContain('Your import is back.')
  })
})
