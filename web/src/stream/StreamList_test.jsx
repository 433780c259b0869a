// A card's tag menu renames the tag through the tag dialog, and the card
// has the focus once the rename is done; a change to one card redraws that
// card alone.
import { act, createElement } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { StreamList } from './StreamList.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

// How many times each card was drawn, by note id.
const drawn = vi.hoisted(() => new Map())
vi.mock('../card/NoteCard.jsx', async (importOriginal) => {
  const Real = (await importOriginal()).default
  return {
    default: function CountedCard(props) {
      drawn.set(props.row.id, (drawn.get(props.row.id) ?? 0) + 1)
      return createElement(Real, props)
    },
  }
})

const ROW = { id: 'n1', createdAt: '2026-01-05T10:00:00.000Z', pinned: false, kind: 'note', color: null }
const TAG = { id: 't1', name: 'road', color: null }
const NOTE = {
  ...ROW, showMore: false, dueAt: null, repeat: null, checkedAt: null, looksSecret: false, fromClaude: false,
  vaultLabel: null, tags: [TAG], hints: {}, body: { html: '<p>Road note</p>', plainText: 'Road note', expected: [] },
}

describe('the stream list', () => {
  let fake
  let mount
  let scrollEl
  const answer = callAnswerer(() => fake)
  const item = (name) => [...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === name)
  const list = (rows) => act(async () => mount.root.render(
    <StreamList
      preferences={{ kindLabel: 'topLeft', editClick: 'double', dateFormat: 'written' }} index={{ rows, stackCount: 1 }}
      scrollEl={scrollEl} stackId="s1" stackName="Work" stacks={[{ id: 's1', name: 'Work' }]} sort="newest" reorderable
      view="stream" vaultUnlocked={false} selected={new Set()} select={vi.fn()} say={vi.fn()} editGuard={{ current: null }}
      reveal={null} onRevealed={vi.fn()} onTag={vi.fn()} onManageTags={vi.fn()}
    />,
  ))

  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 })
    fake = installFakeShell()
    mount = mountRoot()
    mount.container.className = 'window'
    scrollEl = document.createElement('div')
    mount.container.append(scrollEl)
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
    delete HTMLElement.prototype.clientHeight
  })

  it('offers Rename… in a card’s tag menu, which renames the tag and focuses the card', async () => {
    await list([ROW])
    await answer('notes_by_ids', [NOTE])
    const chip = document.querySelector('article[data-id="n1"] .tag')
    await act(async () => chip.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })))
    expect(item('Rename…')).toBeTruthy()
    // Placed for 220px, and no wider, so a long tag name cannot push it past the window: it is cut, and named whole in the title.
    expect(document.querySelector('.popover[role=menu]').style.maxWidth).toBe('220px')
    expect(item('Show notes with #road').querySelector('.menu-text')).toBeTruthy()
    expect(item('Show notes with #road').title).toBe('Show notes with #road')
    await act(async () => item('Rename…').click())
    const dialog = document.querySelector('form.dialog')
    expect(dialog.querySelector('h2').textContent).toBe('Rename #road')
    const field = dialog.querySelector('[aria-label="New name"]')
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'route')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await act(async () => dialog.requestSubmit())
    expect(fake.callsOf('tag_rename')[0].args).toEqual({ id: 't1', newName: 'route' })
    await answer('tag_rename', { ...TAG, name: 'route' })
    await settle()
    expect(document.querySelector('form.dialog')).toBeNull()
    expect(document.activeElement).toBe(document.querySelector('article[data-id="n1"]'))
  })

  it('redraws only the card that changed when one opens, or when the focus moves', async () => {
    const rows = ['n1', 'n2', 'n3'].map((id, i) => ({ ...ROW, id, createdAt: `2026-01-05T1${i}:00:00.000Z` }))
    const long = 'Long line of road notes. '.repeat(20)
    await list(rows)
    await answer('notes_by_ids', rows.map((row) => ({
      ...NOTE, ...row, body: { html: `<p>${row.id === 'n2' ? long : 'Short'}</p>`, plainText: row.id === 'n2' ? long : 'Short', expected: [] },
    })))
    const card = (id) => document.querySelector(`article[data-id="${id}"]`)
    expect(card('n1') && card('n2') && card('n3')).toBeTruthy()

    drawn.clear()
    await act(async () => card('n2').querySelector('.showmore').click())
    expect(card('n2').querySelector('.showmore').textContent).toBe('Show less')
    expect([...drawn.keys()]).toEqual(['n2'])

    drawn.clear()
    await act(async () => card('n3').focus())
    await settle()
    expect(document.activeElement).toBe(card('n3'))
    expect(drawn.size).toBe(0)
  })
})
