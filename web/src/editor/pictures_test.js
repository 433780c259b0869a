// Adding pictures against a stand-in shell: checks before any bytes are
// sent, order of insertion, holding, and cancelling.
import { Editor } from '@tiptap/core'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import {
  PICTURE_TOO_LARGE, PICTURE_WRONG_TYPE, attachmentHashOf, dropPendingPictures, holdPictureInsertion,
  insertPictureFiles, picturesPending, waitForPictures,
} from './pictures.js'

const HASH = 'ab'.repeat(32)
const HASH2 = 'cd'.repeat(32)
let fake
let editor
let reports

beforeEach(() => {
  fake = installFakeShell()
  reports = []
  const element = document.createElement('div')
  document.body.append(element)
  editor = new Editor({ element, extensions: sharedEditorExtensions({ report: (t) => reports.push(t) }), content: '<p>a</p>', parseOptions: editorParseOptions, injectCSS: false })
  editor.commands.focus('end')
})
afterEach(() => { editor.destroy(); fake.remove() })

const file = (type, size = 4) => ({ type, size, arrayBuffer: async () => new ArrayBuffer(size) })
const settle = () => new Promise((r) => setTimeout(r, 0))

async function answerAdd(hash) {
  for (let i = 0; i < 10 && fake.callsOf('attachment_add').filter((c) => !c.done).length === 0; i++) await settle()
  const call = fake.callsOf('attachment_add').find((c) => !c.done)
  call.done = true
  call.resolve({ hash })
  await settle()
}

describe('pictures', () => {
  it('reads only attachment hashes', () => {
    expect(attachmentHashOf(`attachment://${HASH}`)).toBe(HASH)
    expect(attachmentHashOf(`attachment://${HASH.toUpperCase()}`)).toBe(null)
    expect(attachmentHashOf('https://a.example/x.png')).toBe(null)
  })

  it('refuses a file over 25 MB or of another type without calling the back end', async () => {
    await insertPictureFiles(editor, [file('image/png', 26214401)], (t) => reports.push(t))
    await insertPictureFiles(editor, [file('application/pdf')], (t) => reports.push(t))
    expect(reports).toEqual([PICTURE_TOO_LARGE, PICTURE_WRONG_TYPE])
    expect(fake.callsOf('attachment_add')).toHaveLength(0)
  })

  it('inserts the first of two files, then stops at the PDF; a last picture gets a line after it', async () => {
    const run = insertPictureFiles(editor, [file('image/png'), file('application/pdf')], (t) => reports.push(t))
    expect(picturesPending(editor)).toBe(true)
    await answerAdd(HASH)
    await run
    expect(fake.callsOf('attachment_add')[0].args).toBeInstanceOf(Uint8Array)
    expect(reports).toEqual([PICTURE_WRONG_TYPE])
    expect(editor.getHTML()).toBe(`<p>a</p><img src="attachment://${HASH}"><p></p>`)
    expect(editor.state.selection.$from.parent.type.name).toBe('paragraph')
    expect(editor.state.selection.from).toBe(editor.state.doc.content.size - 1)
    expect(picturesPending(editor)).toBe(false)
  })

  it('holds a finished picture until released, and a save waits for it', async () => {
    const release = holdPictureInsertion(editor)
    const run = insertPictureFiles(editor, [file('image/webp')], () => {})
    await answerAdd(HASH2)
    expect(editor.getHTML()).toBe('<p>a</p>')
    let saved = false
    const save = waitForPictures(editor).then(() => { saved = true })
    await settle()
    expect(saved).toBe(false)
    release()
    await run
    await save
    expect(editor.getHTML()).toContain(HASH2)
  })

  it('takes files dropped from the desktop like pasted ones, and leaves other drops to the editor', () => {
    const drop = (dataTransfer, moved = false) => {
      const event = { dataTransfer, clientX: 0, clientY: 0, preventDefault() { this.prevented = true } }
      const taken = editor.view.someProp('handleDrop', (f) => f(editor.view, event, null, moved))
      return { taken: !!taken, prevented: !!event.prevented }
    }
    expect(drop({ files: [] })).toEqual({ taken: false, prevented: false })
    expect(drop({ files: [file('image/png')] }, true)).toEqual({ taken: false, prevented: false })
    expect(drop({ files: [file('application/pdf')] })).toEqual({ taken: true, prevented: true })
    expect(fake.callsOf('attachment_add')).toHaveLength(0)
  })

  it('never inserts or reports a cancelled picture', async () => {
    const run = insertPictureFiles(editor, [file('image/gif')], (t) => reports.push(t))
    dropPendingPictures(editor)
    await answerAdd(HASH)
    await run
    expect(editor.getHTML()).toBe('<p>a</p>')
    expect(reports).toEqual([])
  })
})
