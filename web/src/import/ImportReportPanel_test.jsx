import { act } from 'react'
import { afterEach, describe, expect, it } from 'vitest'
import { mountRoot } from '../test/mount.js'
import { ImportReportPanel } from './ImportReportPanel.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const zero = {
  created: 0, updated: 0, unchanged: 0, skipped: 0, vaulted: 0, held: 0, heldFiles: 0, twinned: 0, trashed: 0, oversized: 0, unlinked: 0,
}
const stacks = [{ id: 'S1', name: 'Work' }, { id: 'S2', name: 'Home' }]
let mounted = null

async function show(props) {
  mounted = mountRoot()
  await act(async () => mounted.root.render(<ImportReportPanel stacks={stacks} onOpenStack={() => {}} onOpenBackups={() => {}} {...props} />))
  return mounted.container
}

afterEach(async () => { await mounted?.unmount(); mounted = null })

describe('the import report', () => {
  it.each([
    [{ created: 1204, updated: 2, unchanged: 3 }, ['1,204 new notes, 2 updated, 3 unchanged.']],
    // Only the new notes are a counted noun; the other counts are plain numbers.
    [{ created: 1, updated: 2048, unchanged: 3000, skipped: 1500, twinned: 1300 }, [
      '1 new note, 2048 updated, 3000 unchanged, 1500 skipped.',
      '1300 of the new notes may be second copies of notes you already have. They came from a file on hold, where Quillory couldn’t tell which note a paragraph belonged to. Look for two notes that say nearly the same thing.',
    ]],
    [{ created: 1, skipped: 4, vaulted: 1 }, ['1 new note, 0 updated, 0 unchanged, 4 skipped.', '1 paragraph went into the Vault, sealed.']],
    [{ twinned: 1, held: 1 }, [
      '0 new notes, 0 updated, 0 unchanged.',
      '1 of the new notes may be a second copy of a note you already have. It came from a file on hold, where Quillory couldn’t tell which note a paragraph belonged to. Look for two notes that say nearly the same thing.',
      '1 paragraph wasn’t imported: Quillory couldn’t be sure what to do with it, so it waited instead of guessing. Import its file again to see why, and what gets it through.',
    ]],
    [{ heldFiles: 2, oversized: 2, trashed: 2, unlinked: 1 }, [
      '0 new notes, 0 updated, 0 unchanged.',
      '2 files are on hold: Quillory couldn’t match a note you sealed to a paragraph in each, so it imported only the paragraphs it could place. Import them again to see what the rest need.',
      '2 paragraphs were too long for one note, so nothing from them was imported. Split them and import again.',
      '2 paragraphs match notes in the Trash. Those notes stay there; restore them to bring them back.',
      '1 paragraph is no longer in its file. Its note stays where it is.',
    ]],
  ])('lines %#', async (counts, lines) => {
    const box = await show({ report: { ...zero, ...counts, files: [], errors: [], snapshot: null } })
    expect([...box.querySelectorAll('.report-lines li')].map((li) => li.textContent)).toEqual(lines)
    expect(box.textContent).toContain('This import made no backup of its own.')
  })

  it('names failed files and the files that went into stacks, with the backup', async () => {
    const box = await show({
      report: {
        ...zero, created: 2, snapshot: 'pre-import-20260304-150700',
        files: [{ path: '/home/u/a.txt', stackId: 'S1', stackCreated: true, stackUnarchived: false },
          { path: '/home/u/b.txt', stackId: 'S2', stackCreated: false, stackUnarchived: true }],
        errors: [{ path: '/home/u/c.txt', chunks: 3, error: { code: 'not_found', message: 'x' } }],
      },
    })
    expect(box.querySelector('h1').textContent).toBe('Imported 2 of 3 files')
    const text = box.textContent
    expect(text).toContain('Home was in the Archive. This import brought it back, so it’s in your tabs again.')
    expect(text).toContain('c.txt: nothing imported (3 paragraphs). The stack it was going into is gone. Pick another stack and import it again.')
    expect(text).toContain('Into Work, a new stack')
    expect(text).toContain('Into Home, back from the Archive')
    expect(text).toContain('Want this import back?')
  })

  it('after the scrub failed: no counts, the planned files and their stacks', async () => {
    const box = await show({ report: null, planned: [{ path: '/d/a.txt', stackId: 'S1' }, { path: '/d/n.txt', stackId: null, newStackName: 'Home' }, { path: '/d/z.txt', stackId: null }] })
    const rows = [...box.querySelectorAll('.srow')].map((r) => r.textContent)
    expect(rows).toEqual(['a.txtInto WorkOpen Work', 'n.txtInto HomeOpen Home', 'z.txtInto its stack'])
    expect(box.textContent).toContain('This import’s counts were lost with that step')
  })
})
