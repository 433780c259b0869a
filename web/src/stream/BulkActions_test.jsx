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
