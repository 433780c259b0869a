// The toolbar against a stand-in shell and a real capture box: what it reads
// of the editor, the installed fonts, and the link form refusing a script
// address.
import { EditorState, TextSelection } from '@tiptap/pm/state'
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { CaptureBox } from '../capture/CaptureBox.jsx'
import { useCaptureBox } from '../capture/useCaptureBox.js'
import { markEditorFocused } from '../editor/focus_tracker.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { blockStyleAndAlignment } from './editor_state.js'
import { FormattingToolbar } from './FormattingToolbar.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let mounted
let capture

function Harness() {
  capture = useCaptureBox({ onPop: () => {} })
  return (
    <div className="window">
      <FormattingToolbar />
      <CaptureBox capture={capture} />
    </div>
  )
}

beforeEach(async () => {
  fake = installFakeShell()
  mounted = mountRoot()
  await act(async () => mounted.root.render(<Harness />))
})

afterEach(async () => {
  await mounted.unmount()
  fake.remove()
})

const q = (selector) => document.querySelector(selector)
const answer = async (command, value) => {
  for (const call of fake.callsOf(command)) call.resolve(value)
  await act(async () => {})
}
const focusBox = () => act(async () => { capture.editor.commands.focus(); markEditorFocused(capture.editor) })

describe('FormattingToolbar', () => {
  it('follows the current editor: idle, then its label and marks', async () => {
    expect(q('#toolbar').className).toContain('is-idle')
    expect(q('#tstatus').textContent).toBe('Click a note or the capture box to format')
    await focusBox()
    expect(q('#tstatus').textContent).toBe('Formatting the capture box')
    await act(async () => { capture.editor.commands.insertContent('word'); capture.editor.commands.selectAll() })
    await act(async () => q('[aria-label="Bold"]').click())
    expect(q('[aria-label="Bold"]').getAttribute('aria-pressed')).toBe('true')
    expect(capture.editor.getHTML()).toContain('<strong>word</strong>')
  })

  it('lists the installed fonts and leaves out names that are not plain families', async () => {
    await focusBox()
    await answer('installed_fonts', ['Zeta Grotesk', 'bad;name'])
    const names = () => [...q('[aria-label="Font face"]').options].map((o) => o.textContent)
    expect(names()).toContain('Zeta Grotesk')
    expect(names()).not.toContain('bad;name')
  })

  it('keeps the link form open with its problem for a script address', async () => {
    await focusBox()
    await act(async () => { capture.editor.commands.insertContent('text'); capture.editor.commands.selectAll() })
    await act(async () => q('[aria-label="Link"]').click())
    const field = q('#link-popover-address')
    expect(field).not.toBeNull()
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
      setter.call(field, 'javascript:alert(1)')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => q('form.popover').requestSubmit())
    expect(q('#link-popover-problem').textContent).toMatch(/^That's not a web or email address/)
    expect(q('#link-popover-address')).not.toBeNull()
    expect(capture.editor.getHTML()).not.toContain('href')
  })

  it('reads the block style and alignment over the selection', async () => {
    await act(async () => { capture.editor.commands.setContent('<h2 style="text-align: center">Title</h2><p>Body</p>') })
    const { doc } = capture.editor.state
    const at = (from, to = from) => EditorState.create({ doc, selection: TextSelection.create(doc, from, to) })
    expect(blockStyleAndAlignment(at(2))).toEqual({ blockStyle: 'h2', alignment: 'center' })
    expect(blockStyleAndAlignment(at(9))).toEqual({ blockStyle: 'p', alignment: 'left' })
    expect(blockStyleAndAlignment(at(2, 10))).toEqual({ blockStyle: 'mixed', alignment: null })
  })
})
