// The card host's operations against a stand-in shell: the notices they
// leave, Undo, and the failures that keep the card as it was.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { createNoteActions } from './note_actions.js'

let fake
let said
let landed
let host
const cached = {
  n1: { id: 'n1', stackId: 's1', body: { plainText: 'Shopping list\nmilk' }, vaultLabel: null, tags: [{ name: 'a' }, { name: 'b' }], dueAt: null },
}

const settle = () => new Promise((r) => setTimeout(r, 0))
async function answer(command, how, value) {
  await settle()
  const call = fake.callsOf(command).at(-1)
  if (how === 'resolve') call.resolve(value)
  else call.reject(value)
  await settle()
}

beforeEach(() => {
  fake = installFakeShell()
  said = []
  landed = []
  host = createNoteActions({
    say: (n) => said.push(n),
    stamp: () => 7,
    land: (note, stamp) => landed.push([note.id, stamp]),
    cachedNote: (id) => cached[id] ?? null,
    rows: () => [{ id: 'n0', color: 'pink' }, { id: 'n1', color: null }, { id: 'n2', color: 'blue' }],
    stackName: () => 'Home',
    stacks: () => [{ id: 's1', name: 'Home' }, { id: 's2', name: 'Work' }],
    currentStackId: () => 's1',
    isSmart: () => false,
    settle: async () => 'saved',
    endEditing: () => {},
    focusCard: () => {},
    passThrough: {},
  })
})
afterEach(() => fake.remove())

const BUSY = { code: 'busy', message: 'Quillory is busy.', path: null }

describe('note actions', () => {
  it('says a purge without Undo, left to the notice timer', async () => {
    host.trash('n1')
    await answer('note_trash', 'resolve', { purged: true })
    host.trash('n9')
    await answer('note_trash', 'resolve', { purged: true })
    expect(said).toEqual([{ tone: 'done', text: 'Deleted “Shopping list” for good.' }, { tone: 'done', text: 'Deleted for good.' }])
  })

  it('says a copy with a notice that fades', async () => {
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async () => {} } })
    await host.copy('212-555-0199', 'Number copied.')
    delete navigator.clipboard
    expect(said).toEqual([{ tone: 'done', text: 'Number copied.', fades: true }])
  })

  it('says an archive with Undo and Open Archive, left to the notice timer', async () => {
    host.archive('n1')
    await answer('note_archive', 'resolve', {})
    expect(said[0]).toEqual({ tone: 'done', text: 'Archived “Shopping list”.', undo: expect.any(Function), opens: 'archived', left: [expect.any(String)] })
  })

  it('undoes a move back to the stack the note came from', async () => {
    host.move('n1', 's2')
    await answer('note_move_to_stack', 'resolve', {})
    expect(said[0].text).toBe('Moved to Work.')
    said[0].undo()
    await answer('note_move_to_stack', 'resolve', {})
    expect(fake.callsOf('note_move_to_stack').map((c) => c.args)).toEqual([{ id: 'n1', stackId: 's2' }, { id: 'n1', stackId: 's1' }])
  })

  it.each([
    ['pin', () => host.pin({ id: 'n1', pinned: true }), 'note_pin', 'Couldn’t unpin this note. Quillory is busy.'],
    ['colour', () => host.setColor('n1', 'blue'), 'note_set_color', 'Couldn’t change the paper color. Quillory is busy.'],
    ['archive', () => host.archive('n1'), 'note_archive', 'Couldn’t archive this note. Quillory is busy.'],
    ['untag', () => host.untag('n1', 'a'), 'note_set_tags', 'Couldn’t take #a off this note. Quillory is busy.'],
  ])('reports a failed %s with the back end’s message and lands nothing', async (_name, act, command, text) => {
    act()
    await answer(command, 'reject', BUSY)
    expect(said).toEqual([{ tone: 'problem', text }])
    expect(landed).toEqual([])
  })

  it('lands an answered note with the stamp taken before sending', async () => {
    host.pin({ id: 'n1', pinned: false })
    await answer('note_pin', 'resolve', { id: 'n1', pinned: true })
    expect(landed).toEqual([['n1', 7]])
    expect(host.neighborColors('n1')).toEqual(['pink', 'blue'])
    expect(host.otherStacks()).toEqual([{ id: 's2', name: 'Work' }])
  })

  it('answers a tag failure to the tag editor instead of a notice', async () => {
    const result = host.setTags('n1', ['x'])
    await answer('note_set_tags', 'reject', BUSY)
    expect(await result).toBe('Couldn’t save the tags. Quillory is busy.')
    expect(said).toEqual([])
  })
})
