import { describe, expect, it } from 'vitest'
import { deletingPCs, joinNames, rowSummary, statusSummary, syncStateWords, twinLabel } from './sync_text.js'

describe('twinLabel', () => {
  const row = (name, addedFrom = null) => ({ name, addedFrom })
  it('names a stack added from another PC only when another stack shares its name', () => {
    const alone = row('Work', 'Desk')
    expect(twinLabel(alone, [alone, row('Home')])).toBeNull()
    const mine = row('Work')
    expect(twinLabel(mine, [mine, alone])).toBeNull()
    const second = row(' work ', 'Desk')
    expect(twinLabel(second, [row('Work'), second])).toEqual({ label: ' work  from Desk', line: 'The second  work , added from Desk.' })
  })

  it('says "Another" when three share the name', () => {
    const desk = row('Work', 'Desk')
    expect(twinLabel(desk, [row('Work'), row('WORK', 'Laptop'), desk])).toEqual({
      label: 'Work from Desk', line: 'Another Work, added from Desk.',
    })
  })
})

describe('lists of PC names', () => {
  it.each([
    [['Desk'], 'Desk'],
    [['Desk', 'Laptop'], 'Desk and Laptop'],
    [['Desk', 'Laptop', 'Studio', 'Attic'], 'Desk, Laptop, Studio and Attic'],
  ])('joinNames %j', (names, text) => expect(joinNames(names)).toBe(text))

  it.each([
    ['one named PC', ['Desk'], 'Desk'],
    ['three named', ['Desk', 'Laptop', 'Studio'], 'Desk, Laptop and Studio'],
    ['a named and an unnamed one', ['Desk', null], 'Desk and another PC'],
    ['one unnamed, opening the sentence', [null], 'Another PC'],
    ['no list at all', [], 'Another PC'],
    ['five, two of them unnamed', ['Desk', null, 'Laptop', null, 'Studio'], 'Desk, Laptop and 3 other PCs'],
    ['four named', ['A', 'B', 'C', 'D'], 'A, B and 2 other PCs'],
    ['two unnamed', [null, null], '2 other PCs'],
  ])('deletingPCs: %s', (_, devices, text) => expect(deletingPCs(devices, true)).toBe(text))

  it('keeps "another PC" lower case inside a sentence', () => {
    expect(deletingPCs([null])).toBe('another PC')
  })
})

describe('sync state words', () => {
  const now = new Date('2025-06-15T12:00:00Z')
  it.each([
    ['synced', '2025-06-15T11:55:00Z', now, 'Synced 5 minutes ago'],
    ['synced', '2025-06-15T11:55:00Z', null, 'Synced'],
    ['synced', 'garbled', now, 'Synced'],
    ['signIn', null, now, 'Sign in to OneDrive again'],
    ['failed', null, now, 'Couldn’t sync this stack'],
    ['listingTooLong', null, now, 'The drive’s list of files was too long to read, will retry'],
  ])('%s at %s', (state, last, at, words) => expect(syncStateWords(state, 'onedrive', last, at)).toBe(words))

  const stack = (extra) => ({ stackId: 's', name: 'Work', drive: 'drive', state: 'synced', lastSynced: null, notes: 1, conflicts: 0, ...extra })
  it.each([
    ['nothing syncs', { stacks: [stack({ drive: null, state: null })] }, 'Nothing syncs yet. Turn a stack on below.'],
    ['a pass running', { running: true, stacks: [stack()] }, 'Syncing…'],
    ['the latest readable time', {
      stacks: [stack({ lastSynced: '2025-06-15T11:00:00Z' }), stack({ lastSynced: 'bad' }), stack({ lastSynced: '2025-06-15T11:58:00Z' })],
    }, 'Last synced 2 minutes ago.'],
    ['offline with a time', { stacks: [stack({ state: 'offline', lastSynced: '2025-06-15T11:00:00Z' })] }, 'Offline, will retry. Last synced 1 hour ago.'],
    ['only unreadable times', { stacks: [stack({ lastSynced: 'bad' })] }, 'Not synced yet.'],
  ])('summary: %s', (_, status, text) => expect(statusSummary(status, now)).toBe(text))

  it('writes a row as drive, state and count', () => {
    expect(rowSummary(stack({ notes: 1204, state: 'syncing' }), now)).toBe('Google Drive · Syncing… · 1,204 notes')
    expect(rowSummary(stack({ drive: null }), now)).toBe('Off. Notes stay only on this PC.')
  })
})
