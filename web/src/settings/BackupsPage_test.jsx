import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import {
  backedUpText, deletedText, exportedText, joinNames, keepCountFrom, restoredText, snapshotLine, snapshotName, syncedStackName, syncNote,
  totalLine, warningSentence,
} from './backup_text.js'
import { BackupsPage } from './BackupsPage.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message, path = null) => new Error(code, { cause: { code, message, path } })
const SETTINGS = { schedule: 'daily', keepDaily: 7, keepWeekly: 4, mirrorFolder: null }
const snap = (id, extra = {}) => ({
  id, kind: 'daily', takenAt: '2025-12-03T21:05:07', noteCount: 1204, attachmentCount: 0, bytes: 2048, warning: null, ...extra,
})

describe('backup texts', () => {
  it.each([
    ['a named snapshot', snap('a'), 'Dec 3, 2025, 9:05:07 PM', 'Daily · 1,204 notes · 2 KB'],
    ['an unnamed one with pictures', snap('odd', { takenAt: null, kind: 'unrecognized', noteCount: 1, attachmentCount: 1, bytes: 5 }),
      '“odd”', 'Unrecognized name · 1 note, 1 picture · 5 bytes'],
    ['before a restore', snap('b', { kind: 'preRestore', attachmentCount: 3 }), 'Dec 3, 2025, 9:05:07 PM', 'Before a restore · 1,204 notes, 3 pictures · 2 KB'],
  ])('%s', (_, s, name, line) => {
    expect(snapshotName(s)).toBe(name)
    expect(snapshotLine(s)).toBe(line)
  })

  it.each([
    ['  mirror was skipped ', 'Mirror was skipped.'],
    ['done!', 'Done!'],
    ['is it?', 'Is it?'],
    ['', null],
    [null, null],
  ])('warning %j', (warning, sentence) => {
    expect(warningSentence(warning)).toBe(sentence)
  })

  it('writes results, totals and the sync note', () => {
    expect(backedUpText({ takenAt: '2025-12-03T09:05:00', warning: 'the mirror folder is gone' }))
      .toBe('Backed up at 9:05 AM. The mirror folder is gone.')
    expect(backedUpText({ takenAt: null, warning: null })).toBe('Backed up.')
    expect(restoredText({ snapshot: snap('a'), preRestore: snap('p', { takenAt: '2025-12-04T08:00:00' }), warning: null }))
      .toBe('Restored the backup from Dec 3, 2025, 9:05:07 PM. To go back, restore “Before a restore, Dec 4, 2025, 8:00:00 AM” from this list.')
    expect(restoredText({ snapshot: snap('x', { takenAt: null }), preRestore: snap('p'), warning: 'vault locked' }))
      .toMatch(/^Restored “x”\. To go back.* Vault locked\.$/)
    expect(deletedText(snap('a'))).toBe('Deleted the backup from Dec 3, 2025, 9:05:07 PM.')
    expect(deletedText(snap('x', { takenAt: 'garbage' }))).toBe('Deleted “x”.')
    expect(totalLine([snap('a'), snap('b', { bytes: 1024 * 1024 })])).toBe('2 backups, 1.0 MB in all')
    expect(syncNote([], 3)).toBeNull()
    expect(syncNote(['A', 'B'], 2)).toBe('Every stack syncs, so each then catches up to your drive.')
    expect(syncNote(['Work'], 3)).toBe('Work syncs, so it then catches up to your drive. This rolls back only your other stacks.')
    expect(syncNote(['A', 'B'], 3)).toBe('A and B sync, so they then catch up to your drive. This rolls back only your other stacks.')
    expect(joinNames(['A', 'B', 'C', 'D', 'E'])).toBe('A, B and 3 other stacks')
    expect(joinNames(['A', 'B', 'C'])).toBe('A, B and C')
    const rows = [{ name: 'Work', addedFrom: null }, { name: ' work ', addedFrom: 'LAPTOP' }, { name: 'Home', addedFrom: 'DESK' }]
    expect(rows.map((row) => syncedStackName(row, rows))).toEqual(['Work', ' work  from LAPTOP', 'Home'])
    expect(exportedText({ exported: 1, omittedVault: 2 }, true))
      .toBe('Exported 1 note. Left out 2 Vault entries. Keep the .txt and .txt.quillory.json files together for exact re-import.')
    expect(exportedText({ exported: 3, omittedVault: 1 }, false)).toBe('Exported 3 notes. Left out 1 Vault entry.')
    expect(exportedText(null, true)).toBe('Export canceled.')
  })

  it.each([['abc', null], ['', null], ['  ', null], ['0', 0], ['400', 400], ['2.6', 3], ['-5', 0], ['1e12', 4294967295]])(
    'a typed keep count %j saves %j', (typed, n) => { expect(keepCountFrom(typed)).toBe(n) },
  )
})

describe('the Backups page', () => {
  let fake
  let mount
  const answer = callAnswerer(() => fake)
  const onStoreLost = vi.fn()
  const button = (name) => [...document.querySelectorAll('button')].find((b) => b.textContent === name)
  const click = (el) => act(async () => el.click())
  const text = () => document.body.textContent
  const field = (label) => document.querySelector(`[aria-label="${label}"]`)
  const typeInto = (input, value) => act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value)
    input.dispatchEvent(new Event('input', { bubbles: true }))
  })
  const key = (el, k) => act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })))

  beforeEach(async () => {
    onStoreLost.mockReset()
    fake = installFakeShell()
    mount = mountRoot()
    await act(async () => mount.root.render(<BackupsPage onStoreLost={onStoreLost} />))
    await answer('backup_settings', SETTINGS)
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  it('saves keep counts whole: 0 and 400 go as typed, abc and nothing are dropped, Escape undoes', async () => {
    await answer('list_snapshots', [])
    expect(text()).toContain('No backups yet.')
    const daily = field('Daily backups to keep')
    for (const typed of ['abc', '']) {
      await typeInto(daily, typed)
      await act(async () => daily.dispatchEvent(new FocusEvent('focusout', { bubbles: true })))
    }
    expect(fake.callsOf('set_backup_settings')).toHaveLength(0)
    await typeInto(daily, '0')
    await key(daily, 'Enter')
    expect(fake.callsOf('set_backup_settings')[0].args).toEqual({ settings: { ...SETTINGS, keepDaily: 0 } })
    await answer('set_backup_settings', { ...SETTINGS, keepDaily: 1 })
    expect(daily.value).toBe('1')
    const weekly = field('Weekly backups to keep')
    await typeInto(weekly, '400')
    await key(weekly, 'Escape')
    expect(weekly.value).toBe('4')
    await typeInto(weekly, '400')
    await key(weekly, 'Enter')
    expect(fake.callsOf('set_backup_settings')[1].args.settings).toEqual({ ...SETTINGS, keepDaily: 1, keepWeekly: 400 })
    await answer('set_backup_settings', refusal('io', 'disk full'))
    expect(text()).toContain('Couldn’t save that. disk full')
  })

  it('backs up now, and a failure says why and refetches the list', async () => {
    await answer('list_snapshots', [snap('a')])
    expect(text()).toContain('1 backup, 2 KB in all')
    await click(button('Back up now'))
    expect(button('Backing up…').disabled).toBe(true)
    expect(button('Restore…').disabled).toBe(true)
    await answer('snapshot_now', { ...snap('b'), takenAt: '2025-12-03T21:05:07', warning: null })
    expect(text()).toContain('Backed up at 9:05 PM.')
    await click(button('Back up now'))
    const lists = fake.callsOf('list_snapshots').length
    await answer('snapshot_now', refusal('io', 'No room left.', '/home/u/.local/share/quillory/backups'))
    expect(text()).toContain('Couldn’t back up. No room left. /home/u/.local/share/quillory/backups')
    expect(document.querySelector('code.wrap-anywhere.select-text').textContent).toBe('/home/u/.local/share/quillory/backups')
    expect(fake.callsOf('list_snapshots').length).toBe(lists + 1)
  })

  it('chooses and stops a mirror folder; a cancelled dialog says nothing', async () => {
    await answer('list_snapshots', [])
    await click(button('Choose…'))
    await answer('backup_pick_mirror_folder', null)
    expect(document.querySelector('.banner')).toBeNull()
    expect(text()).not.toContain('copied there')
    await click(button('Choose…'))
    await answer('backup_pick_mirror_folder', refusal('io', 'Permission denied.', '/mnt/ro'))
    expect(text()).toContain('Couldn’t use that folder. Permission denied. /mnt/ro')
    await click(button('Choose…'))
    await answer('backup_pick_mirror_folder', { ...SETTINGS, mirrorFolder: '/mnt/usb' })
    expect(field('Mirror folder').value).toBe('/mnt/usb')
    expect(text()).toContain('The next backup is copied there too.')
    await click(button('Stop mirroring'))
    await answer('backup_clear_mirror_folder', SETTINGS)
    await settle()
    expect(text()).toContain('Stopped mirroring. The copies already in that folder stay there.')
    expect(button('Stop mirroring')).toBeUndefined()
    expect(document.activeElement).toBe(button('Choose…'))
  })

  it('restores an unnamed backup with its undo snapshot, and gives the focus back', async () => {
    await answer('list_snapshots', [snap('a'), snap('mine', { takenAt: null, kind: 'unrecognized' })])
    const restoreButtons = [...document.querySelectorAll('button')].filter((b) => b.textContent === 'Restore…')
    await click(restoreButtons[1])
    const rows = [{ stackId: 's1', name: 'Work', drive: 'onedrive' }, { stackId: 's2', name: 'Home', drive: null }]
    await answer('sync_status', { running: false, stacks: rows, onDrive: [], recycled: [] })
    await answer('stack_list', [{ id: 's1', name: 'Work' }, { id: 's2', name: 'Home' }])
    const dialog = document.querySelector('[role="dialog"]')
    expect(dialog.textContent).toContain('This backup’s folder, “mine”, has a name Quillory didn’t give it')
    expect(dialog.textContent).toContain('Work syncs, so it then catches up to your drive. This rolls back only your other stacks.')
    button('Restore').focus()
    await click(button('Restore'))
    expect(fake.callsOf('restore_snapshot')[0].args).toEqual({ id: 'mine' })
    // While it restores, both buttons stay in reach of the focus but do nothing.
    for (const b of dialog.querySelectorAll('button')) {
      expect([b.getAttribute('aria-disabled'), b.disabled, b.inert]).toEqual(['true', false, false])
    }
    expect(document.activeElement).toBe(button('Restoring…'))
    await click(button('Cancel'))
    expect(document.querySelector('[role="dialog"]')).toBe(dialog)
    await answer('restore_snapshot', { snapshot: snap('mine', { takenAt: null }), preRestore: snap('p', { kind: 'preRestore' }), warning: null })
    await settle()
    expect(document.querySelector('[role="dialog"]')).toBeNull()
    expect(text()).toContain('Restored “mine”. To go back, restore “Before a restore, Dec 3, 2025, 9:05:07 PM” from this list.')
    expect(document.activeElement.dataset.focus).toBe('restore mine')
  })

  it.each([
    ['no stack has a drive: no sync note', [null, null], null],
    ['every stack has one', ['onedrive', 'dropbox'], 'Every stack syncs, so each then catches up to your drive.'],
  ])('the restore dialog counts only stacks with a drive: %s', async (_, drives, note) => {
    await answer('list_snapshots', [snap('a')])
    await click(button('Restore…'))
    const rows = drives.map((drive, i) => ({ stackId: `s${i}`, name: `Stack ${i}`, drive }))
    await answer('sync_status', { running: false, stacks: rows, onDrive: [], recycled: [] })
    await answer('stack_list', rows.map((row) => ({ id: row.stackId, name: row.name })))
    const paragraphs = [...document.querySelectorAll('[role="dialog"] p')].map((p) => p.textContent)
    expect(paragraphs).toHaveLength(note ? 5 : 4)
    expect(paragraphs.some((p) => /sync/.test(p))).toBe(note != null)
    if (note) expect(paragraphs).toContain(note)
  })

  it.each([
    ['restore_not_rolled_back hands over at once', refusal('restore_not_rolled_back', 'The store is gone.'), null, true],
    ['a store no longer open hands over', refusal('io', 'Copy failed.'), { state: 'failed' }, true],
    ['a store still open stays', refusal('io', 'Copy failed.'), { state: 'open' }, false],
  ])('a failed restore: %s', async (_, error, status, lost) => {
    await answer('list_snapshots', [snap('a')])
    await click(button('Restore…'))
    await click(button('Restore'))
    await answer('restore_snapshot', error)
    if (status) await answer('store_status', status)
    expect(fake.callsOf('store_status')).toHaveLength(status ? 1 : 0)
    expect(onStoreLost).toHaveBeenCalledTimes(lost ? 1 : 0)
    expect(text()).toContain(`Couldn’t restore that backup. ${error.cause.message}`)
  })

  it('deletes after asking; the focus goes to the next row, or the one before for the last', async () => {
    const list = [snap('a'), snap('b', { takenAt: '2025-12-02T10:00:00' }), snap('c', { takenAt: null })]
    await answer('list_snapshots', list)
    const del = (id) => document.querySelector(`[data-focus="delete ${id}"]`)
    await click(del('b'))
    expect(text()).toContain('Delete this backup for good? There is no undo.')
    expect(document.activeElement.dataset.focus).toBe('keep b')
    await click(button('Keep it'))
    expect(document.activeElement).toBe(del('b'))
    await click(del('b'))
    await click(button('Delete for good'))
    await answer('delete_snapshot', null)
    await answer('list_snapshots', [list[0], list[2]])
    expect(text()).toContain('Deleted the backup from Dec 2, 2025, 10:00:00 AM.')
    expect(document.activeElement).toBe(del('c'))
    await click(del('c'))
    await click(button('Delete for good'))
    await answer('delete_snapshot', null)
    await answer('list_snapshots', [list[0]])
    expect(text()).toContain('Deleted “c”.')
    expect(document.activeElement).toBe(del('a'))
  })
})
