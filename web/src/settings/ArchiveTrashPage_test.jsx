import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { ArchiveTrashPage } from './ArchiveTrashPage.jsx'
import { removedDate, removedText, shownLine } from './removed_text.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const row = (id, text, extra = {}) => ({
  id, stackId: 's1', body: { plainText: text }, vaultLabel: null, deletedAt: '2026-03-04T10:00:00Z', archivedAt: null, ...extra,
})

describe('a removed note’s line', () => {
  it.each([
    ['a sealed note shows its label', { body: null, vaultLabel: ' bank ' }, '🔒 bank'],
    ['a sealed note without a label', { body: null, vaultLabel: '' }, '🔒 Sealed note'],
    ['white space runs become one space', { body: { plainText: '  two\n\n lines\there ' } }, 'two lines here'],
    ['an empty note', { body: { plainText: ' \n ' } }, 'Empty note'],
    ['120 characters stay whole', { body: { plainText: 'x'.repeat(120) } }, 'x'.repeat(120)],
    ['longer text is cut with an ellipsis', { body: { plainText: 'y'.repeat(121) } }, `${'y'.repeat(120)}…`],
  ])('%s', (_, note, shown) => {
    expect(removedText(note)).toBe(shown)
  })

  it('dates only readable stamps, and says when some rows are not shown', () => {
    expect(removedDate('2025-12-03T21:05:07Z', 'en-US')).toMatch(/^Dec [34], 2025$/)
    expect(removedDate('')).toBeNull()
    expect(removedDate('not a time')).toBeNull()
    expect(shownLine(200, 250)).toBe('Showing the 200 most recent of 250. Put some back, and the rest follow.')
    expect(shownLine(3, 3)).toBeNull()
  })
})

describe('the Archive & Trash page', () => {
  let fake
  let mount
  const answer = callAnswerer(() => fake)
  const button = (name) => [...mount.container.querySelectorAll('button')].find((b) => b.textContent === name)
  const click = (name) => act(async () => button(name).click())
  const text = () => mount.container.textContent

  beforeEach(async () => {
    fake = installFakeShell()
    mount = mountRoot()
    await act(async () => mount.root.render(<ArchiveTrashPage list="trash" />))
    await answer('stack_list', [{ id: 's1', name: 'Home' }])
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  it('lists the Trash with stack names and dates, and puts a note back', async () => {
    expect(fake.callsOf('notes_removed')[0].args).toEqual({ trashed: true, limit: 200 })
    expect(text()).toContain('Looking…')
    await answer('notes_removed', { rows: [row('n1', 'Milk'), row('n2', 'Gone', { stackId: 'zz', deletedAt: '' })], total: 2 })
    const items = [...mount.container.querySelectorAll('ul[aria-label="Trashed notes"] li')].map((li) => li.querySelector('.lbl').textContent)
    expect(items[0]).toMatch(/^MilkHome · trashed /)
    expect(items[1]).toBe('GoneA stack that has gone')
    await act(async () => mount.container.querySelector('li button').click())
    expect(fake.callsOf('note_restore')[0].args).toEqual({ ids: ['n1'] })
    expect(button('Put back').disabled).toBe(true)
    await answer('note_restore', null)
    expect(fake.callsOf('notes_removed')).toHaveLength(2)
    await answer('notes_removed', { rows: [row('n2', 'Gone', { stackId: 'zz', deletedAt: '' })], total: 1 })
    await click('Put back')
    await answer('note_restore', new Error('x', { cause: { code: 'not_found', message: 'That note is gone.', path: null } }))
    expect(mount.container.querySelector('[role=alert]').textContent).toBe('That note is gone.')
  })

  it('asks before deleting one note for good, and Keep it gives the focus back', async () => {
    await answer('notes_removed', { rows: [row('n1', 'Milk')], total: 1 })
    await click('Delete now…')
    expect(text()).toContain('Delete this note for good? There is no undo.')
    expect(document.activeElement.textContent).toBe('Keep it')
    await click('Keep it')
    expect(document.activeElement.textContent).toBe('Delete now…')
    await click('Delete now…')
    await click('Delete for good')
    expect(fake.callsOf('note_purge')[0].args).toEqual({ ids: ['n1'] })
  })

  it('empties the Trash after naming the total, and shows a failure by its message alone', async () => {
    await answer('notes_removed', { rows: [row('n1', 'Milk')], total: 250 })
    expect(text()).toContain('Showing the 1 most recent of 250.')
    await click('Empty the Trash…')
    expect(text()).toContain('Empty the Trash? This deletes 250 notes for good. There is no undo.')
    await click('Delete 250 for good')
    await answer('trash_empty', new Error('x', { cause: { code: 'internal', message: 'Disk is full.', path: null } }))
    expect(mount.container.querySelector('[role=alert]').textContent).toBe('Disk is full.')
  })

  it('switches to the archived list, which has no delete', async () => {
    await answer('notes_removed', { rows: [], total: 0 })
    expect(text()).toContain('The Trash is empty.')
    await click('Archived')
    await answer('notes_removed', { rows: [row('a1', 'Old', { archivedAt: '2026-01-02T00:00:00Z' })], total: 1 })
    expect(fake.callsOf('notes_removed').at(-1).args).toEqual({ trashed: false, limit: 200 })
    expect(button('Delete now…')).toBeUndefined()
    expect(button('Empty the Trash…')).toBeUndefined()
    await click('Put back')
    expect(fake.callsOf('note_unarchive')[0].args).toEqual({ ids: ['a1'] })
  })
})
