// The settings pages against a fake shell: saving through useSavedSetting,
// the hotkey rows' messages, the passphrase change, stacks and tags.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { hotkeyLines } from '../main/HotkeyFailureBanner.jsx'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { chordParts, readChord } from './chords.jsx'
import { sizeFromText } from './EditorPage.jsx'
import { GeneralPage } from './GeneralPage.jsx'
import { StacksPage } from './StacksPage.jsx'
import { TagsPage } from './TagsPage.jsx'
import { VaultPage } from './VaultPage.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message = `refused: ${code}`) => new Error(code, { cause: { code, message } })
const GENERAL = {
  popHotkey: 'Ctrl+Shift+P', pasteHotkey: null, launchAtLogin: false, enterPops: false, closeToTray: true, keepPopWarm: false,
  kindLabel: 'topLeft', editClick: 'double', dateFormat: 'written', trashRetention: 'days30', notices: 'seconds15',
}

let fake
let mount
const answer = callAnswerer(() => fake)
const $ = (sel) => document.querySelector(sel)
const byLabel = (label) => $(`[aria-label="${label}"]`)
const text = () => mount.container.textContent
const click = (el) => act(async () => el.click())
const type = (input, value) => act(async () => {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
  setter.call(input, value)
  input.dispatchEvent(new Event('input', { bubbles: true }))
})
const press = (target, key, extra = {}) => act(async () => {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }))
})

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

function General({ hotkeys }) {
  const general = useQuery(reads.generalSettings(), ['settings'])
  return <GeneralPage general={general} hotkeys={hotkeys} />
}

describe('chords', () => {
  it.each([
    [{ key: 'p', code: 'KeyP', ctrlKey: true, altKey: true }, { chord: 'Ctrl+Alt+P' }],
    [{ key: 'F12', code: 'F12', metaKey: true, shiftKey: true }, { chord: 'Super+Shift+F12' }],
    [{ key: ';', code: 'Semicolon', ctrlKey: true }, { chord: 'Ctrl+Semicolon' }],
    [{ key: 'A', code: 'KeyA', shiftKey: true }, { bare: true, chord: 'Shift+A' }],
    [{ key: 'ContextMenu', code: 'ContextMenu', ctrlKey: true, altKey: true }, { unsupported: true }],
    [{ key: 'Control', code: 'ControlLeft', ctrlKey: true }, { modifier: true }],
    [{ key: 'Escape', code: 'Escape' }, { cancel: true }],
  ])('reads %o', (event, read) => {
    expect(readChord(event)).toEqual(read)
  })

  it('shows stored chords in the page’s words', () => {
    expect(chordParts('Super+Shift+F12')).toEqual(['Super', 'Shift', 'F12'])
    expect(chordParts('CmdOrCtrl + KeyP')).toEqual(['Ctrl', 'P'])
    expect(chordParts('Alt+Digit5')).toEqual(['Alt', '5'])
  })

  it('the banner says why each hotkey does nothing, pop first', () => {
    expect(hotkeyLines({ pop: { reason: 'taken', chord: 'Ctrl+Shift+P' }, paste: { reason: 'duplicate', chord: 'Ctrl+Shift+P' } })).toEqual([
      'Ctrl+Shift+P is taken by another app. Pick a different one in Settings > General.',
      'Pop and Paste to pop can’t both be Ctrl+Shift+P, so Paste to pop has no hotkey. Pick a different one in Settings > General.',
    ])
    expect(hotkeyLines({ pop: null, paste: null })).toEqual([])
  })
})

describe('the General page', () => {
  const open = async (hotkeys = { status: 'ready', value: { pop: null, paste: null } }) => {
    await act(async () => mount.root.render(<General hotkeys={hotkeys} />))
    await answer('general_settings', GENERAL)
  }

  it('refuses a chord without Ctrl, Alt or Super and sends nothing', async () => {
    await open()
    await click(byLabel('Change the Pop hotkey'))
    expect(text()).toContain('Press the keys you want. Esc cancels.')
    await press(window, 'A', { code: 'KeyA', shiftKey: true })
    expect(text()).toContain('A hotkey needs Ctrl, Alt or Super, or Shift+A would stop working in every other app. Quillory kept Ctrl+Shift+P.')
    expect(fake.callsOf('set_general_settings')).toHaveLength(0)
  })

  it('saves a new chord and says when another app holds it', async () => {
    await open()
    await click(byLabel('Set the paste-to-pop hotkey'))
    await press(window, 'p', { code: 'KeyP', ctrlKey: true, altKey: true })
    expect(fake.callsOf('set_general_settings')[0].args).toEqual({ patch: { pasteHotkey: { op: 'set', value: 'Ctrl+Alt+P' } } })
    await answer('set_general_settings', refusal('hotkey_conflict'))
    expect(text()).toContain('Ctrl+Alt+P is taken by another app. Nothing was saved.')
  })

  it('shows the standing failure of a hotkey the shell could not register', async () => {
    await open({ status: 'ready', value: { pop: { reason: 'taken', chord: 'Ctrl+Shift+P' }, paste: null } })
    expect(text()).toContain('Ctrl+Shift+P is taken by another app, so it does nothing. Pick a different one.')
  })

  it('shows a refused save under the switch and falls back to the stored value', async () => {
    await open()
    const sw = byLabel('Close to tray')
    await click(sw)
    expect(sw.getAttribute('aria-checked')).toBe('false')
    await answer('set_general_settings', refusal('internal', 'Disk full.'))
    expect(text()).toContain('Couldn’t save that. Disk full.')
    expect(sw.getAttribute('aria-checked')).toBe('true')
  })

  it('says when the login item did not follow a saved Launch at login', async () => {
    await open()
    await click(byLabel('Launch at login'))
    await answer('set_general_settings', { settings: { ...GENERAL, launchAtLogin: true }, loginItemNotUpdated: true })
    expect(text()).toContain('Saved, but Quillory wasn’t added to the programs that start when you log in. Turn this off and on again to try again.')
    expect(byLabel('Launch at login').getAttribute('aria-checked')).toBe('true')
  })

  it('under a slow save, a burst of choices saves the first and the last', async () => {
    await open()
    const group = byLabel('Keep deleted notes')
    const choice = (t) => [...group.querySelectorAll('button')].find((b) => b.textContent === t)
    await click(choice('7 days'))
    await click(choice('15 days'))
    await click(choice('30 days'))
    expect(fake.callsOf('set_general_settings').map((c) => c.args.patch.trashRetention)).toEqual(['days7'])
    await answer('set_general_settings', refusal('internal', 'Busy.'))
    expect(fake.callsOf('set_general_settings').map((c) => c.args.patch.trashRetention)).toEqual(['days7', 'days30'])
    expect(text()).not.toContain('Busy.')
    await answer('set_general_settings', { settings: { ...GENERAL, trashRetention: 'days30' }, loginItemNotUpdated: false })
    expect(choice('30 days').getAttribute('aria-pressed')).toBe('true')
  })
})

describe('the Vault page', () => {
  it('empties all three fields on a wrong current passphrase and keeps the dialog', async () => {
    await act(async () => mount.root.render(<VaultPage vault={{ status: 'ready', value: { state: 'locked' } }} />))
    await answer('vault_settings', { unlockMinutes: 15 })
    await answer('vault_drive_key', null)
    await click([...document.querySelectorAll('button')].find((b) => b.textContent === 'Change passphrase…'))
    const fields = ['Current passphrase', 'New passphrase', 'Type the new passphrase again'].map(byLabel)
    await type(fields[0], 'old words')
    await type(fields[1], '😀😀😀😀abc')
    await type(fields[2], '😀😀😀😀abc')
    await act(async () => $('form.dialog').requestSubmit())
    expect(text() + document.body.textContent).toContain('Use at least 8 characters.')
    expect(fake.callsOf('vault_change_passphrase')).toHaveLength(0)
    await type(fields[0], 'old words')
    await type(fields[1], 'new words here')
    await type(fields[2], 'new words here')
    await act(async () => $('form.dialog').requestSubmit())
    expect(fields.map((f) => f.value)).toEqual(['', '', ''])
    await answer('vault_change_passphrase', refusal('wrong_passphrase'))
    expect($('form.dialog [role=alert]').textContent).toBe("That's not it. Try again.")
    await settle()
    expect(document.activeElement).toBe(fields[0])
  })

  it('with no Vault and a drive key waiting, sets up by taking the drive’s key', async () => {
    await act(async () => mount.root.render(<VaultPage vault={{ status: 'ready', value: { state: 'notSetUp' } }} />))
    await answer('vault_settings', { unlockMinutes: 15 })
    await answer('vault_drive_key', { keyId: 'k1', hasVault: false, own: false, asks: true })
    await click([...document.querySelectorAll('button')].find((b) => b.textContent === 'Set up the Vault…'))
    expect($('form.dialog h2').textContent).toBe('Use the drive’s key')
  })
})

describe('the Stacks page', () => {
  const rows = [
    { stack: { id: 's1', name: '<b>Home</b>', color: null, theme: null, claude: false, archivedAt: null }, count: 1 },
    { stack: { id: 's2', name: 'Work', color: 'blue', theme: null, claude: true, archivedAt: null }, count: 1200 },
    { stack: { id: 's3', name: 'Old', color: null, theme: null, claude: false, archivedAt: '2026-01-01T00:00:00Z' }, count: 0 },
  ]
  // The window's archive actions, told which notice line to use.
  let stacks
  const open = async () => {
    stacks = {
      archive: vi.fn((id, notify) => notify({ kind: 'archived', text: 'Archived Work.', left: [id], undo: () => notify(null) })),
      unarchive: vi.fn(),
    }
    await act(async () => mount.root.render(<StacksPage stacks={stacks} noticeTime="manual" />))
    await answer('stack_list_with_counts', rows)
    await answer('appearance_settings', { themePerStack: true })
  }

  it('shows names as text, renames trimmed, and sends nothing for the same name', async () => {
    await open()
    const home = byLabel('Name of <b>Home</b>')
    expect(home.value).toBe('<b>Home</b>')
    expect(document.querySelector('b b')).toBeNull()
    expect(text()).toContain('1,200 notes')
    const work = byLabel('Name of Work')
    await type(work, ' Work ')
    await act(async () => work.dispatchEvent(new FocusEvent('focusout', { bubbles: true })))
    expect(fake.callsOf('stack_update')).toHaveLength(0)
    await type(work, '  Jobs ')
    await press(work, 'Enter')
    expect(fake.callsOf('stack_update')[0].args).toEqual({ id: 's2', patch: { name: 'Jobs' } })
  })

  it('sends a name emptied by trimming and shows why it was refused', async () => {
    await open()
    const work = byLabel('Name of Work')
    await type(work, '   ')
    await press(work, 'Enter')
    expect(fake.callsOf('stack_update')[0].args).toEqual({ id: 's2', patch: { name: '' } })
    await answer('stack_update', refusal('invalid_input', 'a stack needs a name'))
    expect(text()).toContain('Couldn’t save that. a stack needs a name')
    expect(byLabel('Name of Work').value).toBe('Work')
  })

  it('moves a stack by its button and brings an empty archived one back', async () => {
    await open()
    await click(byLabel('Move Work up'))
    expect(fake.callsOf('stack_reorder')[0].args).toEqual({ ids: ['s2', 's1'] })
    await click(byLabel('Bring back Old'))
    expect(stacks.unarchive).toHaveBeenCalledWith('s3', 'Old', expect.any(Function))
  })

  it('archives through the window’s action at once, its notice on the page', async () => {
    await open()
    await click(byLabel('Archive Work'))
    expect($('form.dialog')).toBeNull()
    expect(stacks.archive).toHaveBeenCalledWith('s2', expect.any(Function))
    expect(text()).toContain('Archived Work.')
  })

  it('takes “Archived Work.” away once Work is brought back', async () => {
    await open()
    await click(byLabel('Archive Work'))
    expect(text()).toContain('Archived Work.')
    const archived = { ...rows[1], stack: { ...rows[1].stack, archivedAt: '2026-02-01T00:00:00Z' } }
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list_with_counts', [rows[0], archived, rows[2]])
    await click(byLabel('Bring back Work'))
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list_with_counts', rows)
    expect(text()).not.toContain('Archived Work.')
  })
})

describe('the Tags page', () => {
  it('turns a rename onto an existing tag into the offer to merge', async () => {
    const tags = [{ tag: { id: 't1', name: 'Home', color: null }, count: 2 }, { tag: { id: 't2', name: 'work', color: null }, count: 1 }]
    await act(async () => mount.root.render(<TagsPage startTag="Home" />))
    await answer('tag_list_with_counts', tags)
    await settle()
    expect(document.activeElement).toBe(byLabel('Rename #Home'))
    await click(byLabel('Rename #Home'))
    await type(byLabel('New name'), 'Work')
    await act(async () => $('form.dialog').requestSubmit())
    expect(fake.callsOf('tag_rename')[0].args).toEqual({ id: 't1', newName: 'Work' })
    await answer('tag_rename', refusal('tag_exists'))
    await answer('tag_list_with_counts', tags)
    expect($('form.dialog h2').textContent).toBe('#work already exists. Merge #Home into it?')
    expect($('form.dialog').textContent).toContain('#Home comes off 2 notes, and #work goes on in its place. This can’t be undone.')
    await act(async () => $('form.dialog').requestSubmit())
    expect(fake.callsOf('tag_merge')[0].args).toEqual({ fromIds: ['t1'], intoId: 't2' })
  })
})

describe('the Tags page’s focus', () => {
  it('lands on the renamed tag’s Rename… once the list shows its new name', async () => {
    const tags = [{ tag: { id: 't1', name: 'Home', color: null }, count: 2 }, { tag: { id: 't2', name: 'work', color: null }, count: 1 }]
    await act(async () => mount.root.render(<TagsPage />))
    await answer('tag_list_with_counts', tags)
    await click(byLabel('Rename #Home'))
    await type(byLabel('New name'), 'House')
    await act(async () => $('form.dialog').requestSubmit())
    await answer('tag_rename', { id: 't1', name: 'House', color: null })
    await settle()
    expect(document.activeElement).not.toBe(byLabel('Filter tags'))
    await answer('tag_list_with_counts', [{ ...tags[0], tag: { ...tags[0].tag, name: 'House' } }, tags[1]])
    await settle()
    expect(document.activeElement).toBe(byLabel('Rename #House'))
  })
})

describe('the Editor page’s size field', () => {
  it.each([['200', 96], ['4.6', 6], ['15.4', 15], ['abc', null], ['', null]])('%s saves %s', (typed, size) => {
    expect(sizeFromText(typed)).toBe(size)
  })
})
