// Select mode's notices count the notes without digit grouping, as every
// stream notice does, while the bar's own count is grouped.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { BulkActions } from './BulkActions.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const MANY = Array.from({ length: 1204 }, (_, i) => ({ id: `n${i}`, pinned: false, color: null }))
const STACKS = [{ id: 's1', name: 'Work' }, { id: 's2', name: 'Home' }]

let fake
let mount
const answer = callAnswerer(() => fake)
const button = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent === label)
const click = (label) => act(async () => button(label).click())
// The frame pads its body and actions; a paragraph outside them runs into the dialog's edge.
const textsInBody = () => {
  const paragraphs = document.querySelectorAll('[role=dialog] p')
  expect(paragraphs.length).toBeGreaterThan(0)
  for (const p of paragraphs) expect(p.closest('.body')).not.toBeNull()
}

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
  mount.container.className = 'window'
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

describe('bulk notices for many notes', () => {
  it.each([
    ['archiving', 'keep', async () => { await click('Archive'); await answer('note_archive', null) }, 'Archived 1204 notes. Still searchable.'],
    ['trashing', 'keep', async () => { await click('Trash'); await answer('note_trash', { purged: false }) }, 'Moved 1204 notes to Trash.'],
    ['moving', 'keep', async () => { await click('Move to stack'); await click('Home'); await answer('note_bulk', null) }, 'Moved 1204 notes to Home.'],
    ['deleting for good', 'immediate', async () => {
      await click('Delete…')
      expect(document.querySelector('[role=dialog] h2').textContent).toBe('Delete 1204 notes for good?')
      textsInBody()
      await click('Delete for good')
      await answer('note_trash', { purged: true })
    }, 'Deleted 1204 notes for good.'],
  ])('%s', async (_, trashRetention, act_, text) => {
    const say = vi.fn()
    await act(async () => mount.root.render(
      <BulkActions rows={MANY} selected={MANY} stackId="s1" smart={false} stacks={STACKS} preferences={{ trashRetention }}
        say={say} editGuard={{ current: null }} onLeave={vi.fn()} />,
    ))
    expect(document.querySelector('.bulkbar [role=status]').textContent).toBe('1,204 selected')
    await act_()
    await settle()
    expect(say).toHaveBeenLastCalledWith(expect.objectContaining({ tone: 'done', text }))
  })
})

// While its command runs, a dialog's buttons stay where the focus can be, and
// a press on any of them does nothing: Cancel cannot drop a running merge or
// seal whose answer the dialog would then never show.
describe('a merge or a seal while it runs', () => {
  const TWO = [{ id: 'a', pinned: false, color: null }, { id: 'b', pinned: false, color: null }]
  const dialog = () => document.querySelector('[role=dialog]')
  const pressBusy = async (primary, busyLabel) => {
    button(primary).focus()
    await click(primary)
    const shown = dialog()
    for (const b of shown.querySelectorAll('button')) {
      expect([b.textContent, b.getAttribute('aria-disabled'), b.disabled, b.inert]).toEqual([b.textContent, 'true', false, false])
    }
    expect(document.activeElement).toBe(button(busyLabel))
    await click('Cancel')
    expect(dialog()).toBe(shown)
  }

  it.each([
    ['merge', 'Merge…', async () => {
      await pressBusy('Merge notes', 'Merging…')
      await answer('note_merge', null)
    }, 'Merged into a new note. The originals are in Archive.'],
    ['seal', 'Vault…', async () => {
      await answer('vault_status', { state: 'unlocked' })
      await pressBusy('Seal notes', 'Sealing…')
      await answer('vault_notes', { count: 2, backupNotRefreshed: false })
    }, '2 notes sealed.'],
  ])('%s', async (_, opener, run, text) => {
    const say = vi.fn()
    await act(async () => mount.root.render(
      <BulkActions rows={TWO} selected={TWO} stackId="s1" smart={false} stacks={STACKS} preferences={{ trashRetention: 'days30' }}
        say={say} editGuard={{ current: null }} onLeave={vi.fn()} />,
    ))
    await click(opener)
    if (opener === 'Merge…') textsInBody()
    await run()
    expect(dialog()).toBeNull()
    expect(say).toHaveBeenLastCalledWith(expect.objectContaining({ tone: 'done', text }))
  })
})
