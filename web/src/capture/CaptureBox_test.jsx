// The capture box against a stand-in shell: debounced detection where only
// the latest answer counts, the pop key and the lock while a pop saves.
import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { CaptureBox } from './CaptureBox.jsx'
import { useCaptureBox } from './useCaptureBox.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let root
let container
let capture
let pops

function Harness({ action }) {
  capture = useCaptureBox({ onPop: () => capture.pop(action) })
  return <CaptureBox capture={capture} />
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  fake = installFakeShell()
  container = document.createElement('div')
  document.body.append(container)
  root = createRoot(container)
  pops = []
})

afterEach(async () => {
  await act(async () => root.unmount())
  container.remove()
  fake.remove()
  vi.useRealTimers()
})

async function mount(action = async (editor) => { pops.push(editor.getText()) }) {
  await act(async () => root.render(<Harness action={action} />))
}

async function answer(command, value) {
  const pending = fake.callsOf(command).filter((c) => !c.settled)
  for (const call of pending) { call.settled = true; call.resolve(value) }
  await act(async () => {})
}

const type = (text) => act(async () => { capture.editor.commands.insertContent(text) })
const key = (k, shiftKey = false) => act(async () => {
  capture.editor.view.someProp('handleKeyDown', (f) => f(capture.editor.view, new KeyboardEvent('keydown', { key: k, shiftKey })))
})

describe('detection', () => {
  it('asks once 250 ms after the last edit and drops an answer for older text', async () => {
    await mount()
    await type('a')
    await act(async () => vi.advanceTimersByTime(200))
    await type('b')
    await act(async () => vi.advanceTimersByTime(249))
    expect(fake.callsOf('capture_detect')).toHaveLength(0)
    await act(async () => vi.advanceTimersByTime(1))
    expect(fake.callsOf('capture_detect').map((c) => c.args.html)).toEqual(['<p>ab</p>'])
    const first = fake.callsOf('capture_detect')[0]
    await type('c')
    await act(async () => vi.advanceTimersByTime(250))
    await act(async () => first.resolve({ kind: 'link', tags: [], suggestVault: false }))
    expect(container.querySelector('.kindbadge')).toBe(null)
    await act(async () => fake.callsOf('capture_detect')[1].resolve({ kind: 'todo', tags: ['home', 'a', 'b', 'c'], suggestVault: false }))
    expect(container.querySelector('.kindbadge').textContent).toBe('To-do')
    expect(container.querySelector('.capture-tags').title).toBe('This pop adds #home, #a, #b, #c')
    expect(container.querySelector('.capture-tags-more').textContent).toBe('+1')
  })

  it('clears the badge when the text is cleared while a detection is in flight', async () => {
    await mount()
    await type('x')
    await act(async () => vi.advanceTimersByTime(250))
    await act(async () => { capture.editor.commands.clearContent(true) })
    await act(async () => fake.callsOf('capture_detect')[0].resolve({ kind: 'link', tags: [], suggestVault: false }))
    expect(container.querySelector('.kindbadge')).toBe(null)
  })

  it('offers the Vault for a key, and Keep as text sends the kind note', async () => {
    await mount()
    await type('sk-live-abc')
    await act(async () => vi.advanceTimersByTime(250))
    await act(async () => fake.callsOf('capture_detect')[0].resolve({ kind: 'secret', tags: ['x'], suggestVault: true }))
    expect(container.querySelector('.suggest')).not.toBe(null)
    expect(container.querySelector('.capture-tags')).toBe(null)
    const keep = [...container.querySelectorAll('.suggest button')].find((b) => b.textContent === 'Keep as text')
    await act(async () => keep.click())
    expect(container.querySelector('.suggest')).toBe(null)
    expect(capture.note(false, null)).toMatchObject({ kind: 'note', hashtags: true, html: '<p>sk-live-abc</p>' })
    expect(capture.note(true, null)).toMatchObject({ kind: null, hashtags: false })
  })
})

describe('popping', () => {
  it.each([
    [false, 'Enter makes a line, Shift+Enter pops', true, 'Shift+Enter pops it.'],
    [true, 'Enter pops, Shift+Enter makes a line', false, 'Enter pops it.'],
  ])('enterPops %s: %s', async (enterPops, _, shiftPops, placeholderEnd) => {
    await mount()
    await answer('general_settings', { enterPops })
    expect(capture.editor.view.dom.getAttribute('data-placeholder').endsWith(placeholderEnd)).toBe(true)
    await type('hello')
    await key('Enter', !shiftPops)
    expect(pops).toEqual([])
    expect(capture.editor.getHTML()).not.toBe('<p>hello</p>')
    await key('Enter', shiftPops)
    await act(async () => {})
    expect(pops).toHaveLength(1)
  })

  it('swallows a second pop and typing while the first saves', async () => {
    let finish
    await mount(async (editor) => { pops.push(editor.getText()); await new Promise((r) => { finish = r }) })
    await type('one')
    await key('Enter', true)
    await key('Enter', true)
    await act(async () => {})
    expect(pops).toEqual(['one'])
    expect(capture.saving).toBe(true)
    await act(async () => { capture.editor.view.someProp('handleTextInput', (f) => f(capture.editor.view, 4, 4, 'x')) })
    await act(async () => finish())
    expect(capture.saving).toBe(false)
  })

  it('does not pop a blank note', async () => {
    await mount()
    await type('   ')
    await key('Enter', true)
    expect(pops).toEqual([])
  })
})

describe('colour at pop', () => {
  it('answers the choice alone unless it is random', async () => {
    await mount()
    await act(async () => capture.setColor('pink'))
    await expect(capture.resolveColors('s1', 3)).resolves.toEqual(['pink'])
  })

  it('picks unlike the neighbour the back end names', async () => {
    localStorage.setItem('quillory.paperPick', '{"method":"cycle","last":"blue"}')
    await mount()
    await act(async () => capture.setColor('random'))
    const picked = capture.resolveColor('s1')
    await act(async () => {})
    fake.callsOf('capture_neighbor_color')[0].resolve('blue')
    await expect(picked).resolves.toBe('green')
    localStorage.clear()
  })
})

describe('pasting plain text', () => {
  const paste = (text) => act(async () => {
    const data = { files: [], types: ['text/plain'], getData: (t) => (t === 'text/plain' ? text : '') }
    const event = new Event('paste', { bubbles: true, cancelable: true })
    Object.defineProperty(event, 'clipboardData', { value: data })
    capture.editor.view.dom.dispatchEvent(event)
  })
  const lines = () => { const out = []; capture.editor.state.doc.forEach((p) => out.push(p.textContent)); return out }

  // Over the body limit the back end's conversion is not asked for, but the
  // text still goes in line by line, blank lines kept, by the same linear split.
  it.each([
    ['under the body limit', 'a'.repeat(10), true],
    ['over the body limit', 'a'.repeat(1048576), false],
  ])('%s keeps every line, blank ones too', async (_, long, asksBackEnd) => {
    await mount()
    await paste(`${long}\n\nlast`)
    expect(lines()).toEqual([long, '', 'last'])
    expect(fake.callsOf('smart_paste').length).toBe(asksBackEnd ? 1 : 0)
  })
})
