import { describe, expect, it } from 'vitest'
import { lastAskedLine, visibleTitle } from './ClaudeSetup.jsx'
import { isHelpKey } from '../main/window_handle.js'
import { FIXED_GROUPS, keyCaps, settingsGroups } from './KeysPage.jsx'

const caps = (text) => keyCaps(text).map((p) => (p.cap ? `[${p.cap}]` : p.plain)).join('')

describe('the Keys page', () => {
  it.each([
    ['Ctrl+1 … Ctrl+9', '[Ctrl]+[1] … [Ctrl]+[9]'],
    ['Shift+F10 Menu', '[Shift]+[F10] [Menu]'],
    ['- - -', '[-] [-] [-]'],
    ['Ctrl+,', '[Ctrl]+[,]'],
  ])('%s shows as %s', (text, shown) => {
    expect(caps(text)).toBe(shown)
  })

  it('says of ? and F1 what they do from a text field', () => {
    const rows = new Map(FIXED_GROUPS.find(([name]) => name === 'The main window')[2])
    expect([rows.get('?'), rows.get('F1')]).toEqual(['This page, unless you are typing', 'This page, even while you type'])
    const field = document.createElement('textarea')
    document.body.append(field)
    const typing = (key) => isHelpKey({ key, target: field })
    expect([typing('?'), typing('F1')]).toEqual([false, true])
    field.remove()
  })

  it('follows the hotkeys and which key finishes', () => {
    const [anywhere, finishing] = settingsGroups({ popHotkey: 'Super+Shift+KeyP', pasteHotkey: null, enterPops: false })
    expect(anywhere[2]).toEqual([['Super+Shift+P', 'Pop a note, whatever you are in']])
    expect(finishing[2][0][0]).toBe('Shift+Enter')
    expect(settingsGroups({ enterPops: true })[1][2][0][0]).toBe('Enter')
    expect(settingsGroups(null)[0][2]).toEqual([])
  })
})

describe('the Claude block', () => {
  it.each([
    [null, ''],
    [[{ claude: false }, { claude: false }], 'Claude can’t see any of your stacks yet.'],
    [[{ claude: true }], 'Claude can see 1 of 1 stack.'],
    [[{ claude: true }, { claude: false }, { claude: true }], 'Claude can see 2 of 3 stacks.'],
  ])('visibility title for %j', (stacks, title) => {
    expect(visibleTitle(stacks)).toBe(title)
  })

  it('says when Claude last asked, and nothing for an unreadable stamp', () => {
    const now = new Date('2026-03-10T12:00:00.000Z')
    expect(lastAskedLine(null)).toBe('')
    expect(lastAskedLine({ now, stamp: null })).toBe('Claude hasn’t asked since Quillory started.')
    expect(lastAskedLine({ now, stamp: '2026-03-10T11:55:00.000Z' })).toBe('Claude last asked 5 minutes ago.')
    expect(lastAskedLine({ now, stamp: 'soon' })).toBe('')
  })
})
