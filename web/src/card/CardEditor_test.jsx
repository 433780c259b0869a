// The card editor's local draft against a stand-in shell.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { CardEditor } from './CardEditor.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let mounted

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  fake = installFakeShell()
  mounted = mountRoot()
  localStorage.clear()
})

afterEach(async () => {
  await mounted.unmount()
  fake.remove()
  vi.useRealTimers()
  localStorage.clear()
})

async function mount(html) {
  await act(async () => mounted.root.render(
    <CardEditor noteId="n1" html={html} away={[]} point={null} onSaving={() => () => {}} onDone={() => {}}
      handleSlot={() => {}} />,
  ))
}

const editorOf = () => mounted.container.querySelector('.ProseMirror').editor

describe('CardEditor drafts', () => {
  it('writes no draft for a body cleared before its detection ran', async () => {
    await mount('<p>Saved</p>')
    const editor = editorOf()
    await act(async () => { editor.commands.insertContent(' more') })
    await act(async () => vi.advanceTimersByTime(100))
    await act(async () => { editor.commands.clearContent(true) })
    await act(async () => vi.advanceTimersByTime(300))
    for (const call of fake.callsOf('capture_detect')) call.resolve({ suggestVault: false })
    await act(async () => {})
    expect(localStorage.getItem('quillory.draft.note.n1')).toBeNull()
    expect(fake.callsOf('capture_detect')).toHaveLength(0)
  })
})
