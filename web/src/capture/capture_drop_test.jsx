// A text file dropped on the capture box: read by the back end and counted
// like a pasted text file; drops elsewhere, or of several files, are left to
// the import screen.
import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { CaptureArea } from './CaptureArea.jsx'
import { dropLandsOn, offerDropToCapture, onOpenImport } from './quick_capture.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let root
let container

beforeEach(async () => {
  fake = installFakeShell()
  container = document.createElement('div')
  document.body.append(container)
  root = createRoot(container)
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, right: 200, bottom: 100 })
  await act(async () => root.render(<CaptureArea stackId="s1" />))
})

afterEach(async () => {
  await act(async () => root.unmount())
  container.remove()
  fake.remove()
  vi.restoreAllMocks()
})

describe('dropLandsOn', () => {
  it.each([
    [{ x: 10, y: 10 }, 1, true],
    [{ x: 400, y: 150 }, 2, true],
    [{ x: 401, y: 150 }, 2, false],
    [{ x: 10, y: 101 }, 1, false],
    [null, 1, false],
  ])('a drop at %j with pixel ratio %d lands: %s', (position, ratio, lands) => {
    expect(dropLandsOn({ left: 0, top: 0, right: 200, bottom: 100 }, position, ratio)).toBe(lands)
  })
})

describe('the capture box as a drop target', () => {
  it('reads one dropped text file and counts its notes', async () => {
    let taken
    await act(async () => { taken = offerDropToCapture(['/home/me/list.txt'], { x: 20, y: 20 }) })
    expect(taken).toBe(true)
    expect(fake.callsOf('quick_capture_read').map((c) => c.args)).toEqual([{ path: '/home/me/list.txt' }])
    await act(async () => fake.callsOf('quick_capture_read')[0].resolve('milk\n\n\nbread'))
    expect(fake.callsOf('quick_capture_count').map((c) => c.args)).toEqual([{ text: 'milk\n\n\nbread' }])
  })

  it('leaves drops outside the box and drops of several files to the import screen', async () => {
    expect(offerDropToCapture(['/home/me/list.txt'], { x: 500, y: 20 })).toBe(false)
    expect(offerDropToCapture(['/a.txt', '/b.txt'], { x: 20, y: 20 })).toBe(false)
    expect(fake.callsOf('quick_capture_read')).toEqual([])
  })

  it('takes drop positions in device pixels on a scaled screen', async () => {
    vi.spyOn(window, 'devicePixelRatio', 'get').mockReturnValue(2)
    // The box spans 200 x 100 CSS pixels: 400 x 200 device pixels.
    expect(offerDropToCapture(['/home/me/list.txt'], { x: 500, y: 20 })).toBe(false)
    let taken
    await act(async () => { taken = offerDropToCapture(['/home/me/list.txt'], { x: 380, y: 190 }) })
    expect(taken).toBe(true)
    expect(fake.callsOf('quick_capture_read')).toHaveLength(1)
  })

  it('sends the file to the import screen when the box holds text or the text is too large for it', async () => {
    const asked = []
    const stop = onOpenImport((request) => asked.push(request))
    const files = { from: 'files', paths: ['/home/me/list.txt'] }
    const dropFile = () => act(async () => { offerDropToCapture(['/home/me/list.txt'], { x: 20, y: 20 }) })

    await act(async () => { document.querySelector('#captureField').editor.commands.setContent('<p>half a note</p>', true) })
    await dropFile()
    expect(asked).toEqual([files])
    expect(fake.callsOf('quick_capture_read')).toEqual([])
    expect(container.querySelector('#captureField').textContent).toBe('half a note')

    await act(async () => { document.querySelector('#captureField').editor.commands.clearContent(true) })
    await dropFile()
    await act(async () => fake.callsOf('quick_capture_read')[0].resolve('x'.repeat(1048577)))
    expect(container.querySelector('.quick-capture [role=alert]').textContent).toBe('This file is too large for quick capture. Use the import screen instead.')
    const button = [...container.querySelectorAll('.quick-capture button')].find((b) => b.textContent === 'Import text files…')
    await act(async () => button.click())
    expect(asked).toEqual([files, files])
    stop()
  })

  it('says so when the file cannot be read, and offers the import screen with it', async () => {
    const asked = []
    const stop = onOpenImport((request) => asked.push(request))
    await act(async () => { offerDropToCapture(['/home/me/big.txt'], { x: 20, y: 20 }) })
    await act(async () => fake.callsOf('quick_capture_read')[0].reject({ code: 'import_file', message: 'Quillory could not read that file.', path: null }))
    expect(container.querySelector('.quick-capture [role=alert]').textContent).toBe('Couldn’t read this text file. Try the import screen instead.')
    await act(async () => [...container.querySelectorAll('.quick-capture button')].find((b) => b.textContent === 'Import text files…').click())
    expect(asked).toEqual([{ from: 'files', paths: ['/home/me/big.txt'] }])
    stop()
  })
})
