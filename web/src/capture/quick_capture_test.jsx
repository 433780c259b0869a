// Pending notes, their texts, the drop target slot and draft storage.
import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { clearDraft, readDraft, writeDraft } from './drafts.js'
import {
  offerDropToCapture, pendingNotesLostText, pendingNotesText, setCaptureDropTarget, usePendingNotes,
} from './quick_capture.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

describe('pending notes', () => {
  let fake
  afterEach(() => fake?.remove())

  it('stops a drain at the first failure, keeping that note and the rest', async () => {
    fake = installFakeShell()
    let pending
    const Probe = () => { pending = usePendingNotes(); return null }
    const root = createRoot(document.createElement('div'))
    await act(async () => root.render(<Probe />))
    await act(async () => { for (const html of ['a', 'b', 'c']) pending.add({ html }) })
    let result
    await act(async () => {
      const drained = pending.drain('s1').then((r) => { result = r })
      await Promise.resolve()
      fake.callsOf('note_create')[0].resolve({})
      await new Promise((r) => setTimeout(r, 0))
      fake.callsOf('note_create')[1].reject({ code: 'busy', message: 'Quillory is busy.', path: null })
      await drained
    })
    expect(result).toBe('Couldn’t put it back just now. Quillory is busy.')
    expect(pending.count).toBe(2)
    expect(fake.callsOf('note_create').map((c) => c.args.new.html)).toEqual(['a', 'b'])
    await act(async () => root.unmount())
  })

  it('writes the waiting texts for one and many', () => {
    expect(pendingNotesText(1)).toBe('One note is waiting in this window. It goes in when your notes open again; closing Quillory loses it.')
    expect(pendingNotesText(3)).toBe('3 notes are waiting in this window. They go in when your notes open again; closing Quillory loses them.')
    expect(pendingNotesLostText(2)).toBe('2 notes you popped while your notes were closed are still waiting in this window. Closing Quillory loses them.')
  })
})

describe('the capture drop slot', () => {
  it('holds one target, emptied only by its own remover, and needs a position', () => {
    const removeFirst = setCaptureDropTarget(() => true)
    const removeSecond = setCaptureDropTarget(() => false)
    removeFirst()
    expect(offerDropToCapture(['a.txt'], { x: 1, y: 1 })).toBe(false)
    removeSecond()
    setCaptureDropTarget(() => true)
    expect(offerDropToCapture(['a.txt'], null)).toBe(false)
    expect(offerDropToCapture(['a.txt'], { x: 1, y: 1 })).toBe(true)
  })
})

describe('drafts', () => {
  it('reads only non-empty text and removes the entry when a write fails', () => {
    writeDraft('capture', '<p>x</p>')
    expect(readDraft('capture')).toBe('<p>x</p>')
    writeDraft('capture', '')
    expect(readDraft('capture')).toBeNull()
    writeDraft('capture', '<p>kept</p>')
    const full = vi.spyOn(localStorage, 'setItem').mockImplementation(() => { throw new Error('full') })
    try { writeDraft('capture', '<p>new</p>') } finally { full.mockRestore() }
    expect(readDraft('capture')).toBeNull()
    clearDraft('capture')
  })
})
