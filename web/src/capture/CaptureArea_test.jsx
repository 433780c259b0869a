// The main window's capture area while a pop saves: the box is locked, so
// the note saved is the text the box shows and nothing typed meanwhile is
// cleared away with it; a second pop press is ignored, not queued.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { CaptureArea } from './CaptureArea.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let mount

beforeEach(async () => {
  fake = installFakeShell()
  mount = mountRoot()
  await act(async () => mount.root.render(<CaptureArea stackId="s1" />))
})

afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

const view = () => mount.container.querySelector('#captureField').editor.view
// Typing as the view takes it: the editor's handlers first, the text itself when none of them took it.
const typeAt = (pos, text) => act(async () => {
  const v = view()
  if (!v.someProp('handleTextInput', (f) => f(v, pos, pos, text))) v.dispatch(v.state.tr.insertText(text, pos))
})
const press = (key, shiftKey = false) => act(async () => {
  const v = view()
  v.someProp('handleKeyDown', (f) => f(v, new KeyboardEvent('keydown', { key, shiftKey })))
})

describe('the capture area while a pop saves', () => {
  it.each([
    ['lands', (call) => call.resolve({ id: 'n1' }), ''],
    ['fails', (call) => call.reject({ code: 'busy', message: 'Busy.', path: null }), 'hello world'],
  ])('swallows typing and a second pop, and a pop that %s keeps no lost text', async (_, settle, left) => {
    await typeAt(1, 'hello world')
    await press('Enter', true)
    expect(fake.callsOf('note_create')).toHaveLength(1)
    await typeAt(6, ' big')
    await press('Enter', true)
    expect(view().state.doc.textContent).toBe('hello world')
    await act(async () => settle(fake.callsOf('note_create')[0]))
    expect(fake.callsOf('note_create').map((c) => c.args.new.html)).toEqual(['<p>hello world</p>'])
    expect(view().state.doc.textContent).toBe(left)
    await typeAt(view().state.doc.content.size - 1, '!')
    expect(view().state.doc.textContent).toBe(`${left}!`)
  })
})
