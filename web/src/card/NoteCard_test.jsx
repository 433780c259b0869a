// The card as drawn from its inputs: simple to-dos, tags, kind labels,
// sealed notes and the load states.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import NoteCard from './NoteCard.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let fake
let root
let container
const row = { id: 'n1', createdAt: '2026-01-05T10:00:00.000Z', pinned: false, kind: 'todo', color: null }
const note = (extra) => ({
  id: 'n1', kind: 'todo', color: null, pinned: false, showMore: false, dueAt: null, repeat: null, checkedAt: null,
  looksSecret: false, fromClaude: false, vaultLabel: null, tags: [], hints: {},
  body: { html: '<p>Buy milk</p>', plainText: 'Buy milk', expected: [] }, ...extra,
})
// Every operation a recorded stub; not a thenable, so it can be returned from async code.
const makeHost = () => new Proxy({}, { get: (target, key) => (key === 'then' ? undefined : (target[key] ??= vi.fn(() => []))) })

let mounted
beforeEach(() => {
  fake = installFakeShell()
  mounted = mountRoot()
  ;({ container, root } = mounted)
})
afterEach(async () => {
  await mounted.unmount()
  fake.remove()
})

async function draw(props) {
  const host = props.host ?? makeHost()
  await act(async () => root.render(
    <NoteCard preferences={{ kindLabel: 'topLeft', editClick: 'double' }} row={row} dated={false}
      now={new Date('2026-01-05T12:00:00Z')} expanded={false} editing={false} selected={false}
      vaultUnlocked={false} revealed={null} host={host} {...props} />,
  ))
  return host
}

describe('NoteCard', () => {
  // That a click on the text does not tick it is checked in the browser tests (the test DOM
  // runs a label's activation before the click reaches the card).
  it('ticks a simple to-do by its box', async () => {
    const host = await draw({ entry: { status: 'ready', row: note() } })
    const label = container.querySelector('label.todo')
    await act(async () => label.querySelector('input').click())
    expect(host.check).toHaveBeenCalledWith('n1', true)
  })

  it('shows a to-do’s own checklist with disabled boxes and no big box', async () => {
    const html = '<ul><li><input type="checkbox"> <p>a</p></li></ul>'
    await draw({ entry: { status: 'ready', row: note({ body: { html, plainText: 'a', expected: [] } }) } })
    expect(container.querySelector('label.todo')).toBeNull()
    expect(container.querySelector('li[data-checked] input').disabled).toBe(true)
  })

  it('offers the copy formats first in the More menu and at a prompt’s foot, none for a sealed note', async () => {
    container.classList.add('window')  // the popovers place themselves in their window
    await draw({ entry: { status: 'ready', row: note() } })
    expect(container.querySelector('.foot-action[aria-haspopup=menu]')).toBeNull()
    await act(async () => container.querySelector('[aria-label=More]').click())
    const items = () => [...document.querySelectorAll('[role^=menuitem]')].map((b) => b.textContent)
    expect(items()).toEqual(['Copy format…', 'Kind…', 'Move to stack…'])
    await act(async () => document.querySelector('[role=menuitem]').click())
    expect(items()).toEqual(['Plain text', 'Markdown', 'Copy for AI', 'Rich text', 'Kind…', 'Move to stack…'])
    expect(document.activeElement.textContent).toBe('Plain text')

    await draw({ entry: { status: 'ready', row: note({ kind: 'prompt' }) } })
    const foot = container.querySelector('.card-foot .foot-action[aria-haspopup=menu]')
    expect([foot.textContent, foot.title]).toEqual(['Copy…', 'Choose a copy format'])
    await act(async () => foot.click())
    const menu = document.querySelector('[role=menu][aria-label="Copy format"]')
    expect([...menu.querySelectorAll('[role=menuitem]')].map((b) => b.textContent)).toEqual(['Plain text', 'Markdown', 'Copy for AI', 'Rich text'])

    await draw({ entry: { status: 'ready', row: note({ body: null, vaultLabel: 'Secret' }) } })
    await act(async () => container.querySelector('[aria-label=More]').click())
    expect(items().filter((t) => t.startsWith('Copy'))).toEqual([])
  })

  it('links a showable tag only', async () => {
    const tags = [{ id: 't1', name: 'home', color: 'blue' }, { id: 't2', name: 'x'.repeat(65), color: null }]
    const host = await draw({ entry: { status: 'ready', row: note({ tags }) } })
    const [first, second] = container.querySelectorAll('.tag')
    expect(first.tagName).toBe('BUTTON')
    expect(second.tagName).toBe('SPAN')
    await act(async () => first.click())
    expect(host.showTag).toHaveBeenCalledWith('home')
  })

  it('leaves the kind label out when it is off, " · Long" included', async () => {
    const text = 'y'.repeat(450)
    const long = note({ kind: 'note', body: { html: `<p>${text}</p>`, plainText: text, expected: [] } })
    await draw({ entry: { status: 'ready', row: long }, preferences: { kindLabel: 'off' } })
    expect(container.textContent).not.toContain('Long')
    await draw({ entry: { status: 'ready', row: long }, preferences: { kindLabel: 'topLeft' } })
    expect(container.querySelector('.card-kind').textContent).toBe('Note · Long')
    expect(container.querySelector('.showmore').textContent).toBe('Show more')
  })

  it('masks a sealed note with its label and twelve bullets', async () => {
    await draw({ entry: { status: 'ready', row: note({ body: null, vaultLabel: ' Bank ' }) } })
    expect(container.querySelector('article').className).toContain('is-vault')
    expect(container.querySelector('.vault-label').textContent).toBe('Bank')
    expect(container.querySelector('.vault-value').textContent).toBe('••••••••••••')
  })

  it('names the trash button "Delete" when the Trash keeps nothing', async () => {
    await draw({ entry: null, preferences: { trashRetention: 'immediate' } })
    expect(container.querySelector('.card-actions [aria-label="Delete"]')).not.toBeNull()
    expect(container.querySelector('.card-actions [aria-label="Tag"]').getAttribute('aria-disabled')).toBe('true')
  })

  it('says when a note could not load, and shows a placeholder while it loads', async () => {
    await draw({ entry: { status: 'failed' } })
    expect(container.querySelector('.card-body').textContent).toBe('Couldn’t load this note.')
    await draw({ entry: null })
    expect(container.querySelector('.skel').getAttribute('aria-hidden')).toBe('true')
  })

  it('copies a phone note’s number from a copy button', async () => {
    const body = { html: '<p>Call 212-555-0199</p>', plainText: 'Call 212-555-0199', expected: [] }
    const host = await draw({ entry: { status: 'ready', row: note({ kind: 'phone', body, hints: { phones: [{ start: 5, end: 17 }] } }) } })
    const button = [...container.querySelectorAll('.foot-action')].find((b) => b.textContent === 'Copy number')
    expect(button.querySelector('svg').classList).toContain('lucide-copy')
    await act(async () => button.click())
    expect(host.copy).toHaveBeenCalledWith('212-555-0199', 'Number copied.')
  })

  it('offers to show a path in the file manager and asks the back end to', async () => {
    await draw({ entry: { status: 'ready', row: note({ kind: 'note', body: { html: '<p>/home/me/plan.txt</p>', plainText: '/home/me/plan.txt', expected: [] }, hints: { paths: [{ start: 0, end: 17 }] } }) } })
    const button = [...container.querySelectorAll('.foot-action')].find((b) => b.textContent === 'Open in file manager')
    expect(button).toBeTruthy()
    await act(async () => button.click())
    expect(fake.callsOf('smart_reveal_path').map((c) => c.args)).toEqual([{ path: '/home/me/plan.txt' }])
  })
})
