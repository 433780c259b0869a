// The due chip's one update and the drop overlay's words.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { DropZone } from '../capture/file_drop.jsx'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { DueChip, LinkPreview } from './hints.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let root
let container
let mounted
beforeEach(() => {
  fake = installFakeShell()
  mounted = mountRoot('stage')
  ;({ container, root } = mounted)
})
afterEach(async () => {
  await mounted.unmount()
  fake.remove()
})

describe('DueChip', () => {
  it('confirms a suggested weekly date on a plain note in one update that makes it a to-do', async () => {
    const repeat = { unit: 'week', every: 1, weekday: 'friday' }
    await act(async () => root.render(
      <DueChip id="n1" dueAt="2026-01-09T09:00:00.000Z" repeat={repeat} confirmed={false} makesTodo now={new Date('2026-01-05T12:00:00Z')} />,
    ))
    expect(container.querySelector('.due').textContent).toMatch(/^Every Friday · .*Set due date$/)
    await act(async () => container.querySelector('.due button').click())
    expect(fake.callsOf('note_update').map((c) => c.args)).toEqual([{
      id: 'n1',
      patch: { dueAt: { op: 'set', value: '2026-01-09T09:00:00.000Z' }, repeat: { op: 'set', value: repeat }, kind: 'todo' },
    }])
  })

  it('clears a confirmed date and shows a failure inline', async () => {
    await act(async () => root.render(
      <DueChip id="n1" dueAt="2026-01-06T09:00:00.000Z" repeat={null} confirmed makesTodo={false} now={new Date('2026-01-05T12:00:00Z')} />,
    ))
    expect(container.querySelector('.due').textContent).toBe('Due tomorrowClear date')
    await act(async () => container.querySelector('.due button').click())
    expect(fake.callsOf('note_update')[0].args.patch).toEqual({ dueAt: { op: 'clear' } })
    await act(async () => fake.callsOf('note_update')[0].reject({ code: 'busy', message: 'Quillory is busy.', path: null }))
    expect(container.querySelector('.due [role=alert]').textContent).toBe('Quillory is busy.')
  })
})

describe('DropZone', () => {
  it.each([
    [{ texts: ['a.txt'], others: 2 }, 'Drop to import 1 text file', '2 of the 3 files aren’t a .txt, so they’re left out.'],
    [{ texts: [], others: 1 }, 'That file isn’t a .txt', 'Quillory imports plain text files. Nothing happens if you let go.'],
    [{ texts: [], others: 3 }, 'None of those files is a .txt', 'Quillory imports plain text files. Nothing happens if you let go.'],
  ])('words a drag of %j', async (dragged, heading, last) => {
    await act(async () => root.render(<DropZone dragged={dragged} />))
    expect(container.querySelector('.dropzone h2').textContent).toBe(heading)
    expect([...container.querySelectorAll('.dropzone p')].at(-1).textContent).toBe(last)
  })
})

describe('LinkPreview', () => {
  it('offers to fetch the title while link titles are on and asks for it', async () => {
    await act(async () => root.render(<LinkPreview noteId="n1" address="https://example.com/a" domain="example.com" />))
    await act(async () => fake.callsOf('link_preview')[0].resolve({ enabled: true, title: null }))
    const button = container.querySelector('.linkpreview button')
    expect(button.textContent).toBe('Fetch title')
    await act(async () => button.click())
    expect(fake.callsOf('fetch_link_title').map((c) => c.args)).toEqual([{ noteId: 'n1' }])
  })

  it('offers nothing while link titles are off', async () => {
    await act(async () => root.render(<LinkPreview noteId="n1" address="https://example.com/a" domain="example.com" />))
    await act(async () => fake.callsOf('link_preview')[0].resolve({ enabled: false, title: null }))
    expect(container.querySelector('.linkpreview button')).toBeNull()
  })
})
