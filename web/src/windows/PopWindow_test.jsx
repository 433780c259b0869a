// The Pop window against a stand-in shell: opening with handed-over text,
// popping and its failure texts, hand-over, Escape, and the stack menu.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import PopWindow, { TOO_LONG, VAULT_LOCKED_HERE } from './PopWindow.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const STACKS = [{ id: 's1', name: 'Inbox', theme: null }, { id: 's2', name: 'Work', theme: null }]
const refusal = (code, message = `refused: ${code}`) => new Error(code, { cause: { code, message } })

let fake
let mount
const answer = callAnswerer(() => fake)
const editor = () => document.querySelector('#captureField').editor
const type = (text) => act(async () => { editor().commands.insertContent(text) })
const pop = () => act(async () => { document.querySelector('#btnPop').click() })
const foot = () => document.querySelector('.pop-foot').textContent
const chip = () => document.querySelector('.pop-stack > .chip')

async function open({ opened = null, own = 'Inbox' } = {}) {
  await act(async () => mount.root.render(<PopWindow />))
  await answer('stack_list', STACKS)
  await answer('pop_stack', own)
  await answer('pop_opened', opened)
}

beforeEach(() => {
  fake = installFakeShell({ label: 'pop' })
  mount = mountRoot()
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
  localStorage.clear()
  delete window.__QUILLORY_APPEARANCE__
})

describe('the Pop window', () => {
  it('puts handed-over text back with its Vault choice and stack', async () => {
    await open({ opened: { html: '<p>kept words</p>', vault: true, stackId: 's2' } })
    expect(editor().getText()).toBe('kept words')
    expect(document.querySelector('#captureVault').getAttribute('aria-pressed')).toBe('true')
    expect(chip().getAttribute('aria-label')).toBe('Pop into Work. Choose a stack')
  })

  it('keeps text typed while pop_opened was on its way', async () => {
    await act(async () => mount.root.render(<PopWindow />))
    await answer('stack_list', STACKS)
    await type('typed now')
    await answer('pop_opened', { html: '<p>older</p>', vault: false, stackId: null })
    expect(editor().getText()).toBe('typed now')
  })

  it('pops into its own stack, says where, and closes 900 ms later', async () => {
    await open()
    await type('Buy milk')
    await pop()
    const [call] = fake.callsOf('pop_submit')
    expect(call.args).toMatchObject({ stackId: null, vault: false, new: { html: '<p>Buy milk</p>', hashtags: true } })
    await answer('pop_submit', 'Inbox')
    const done = document.querySelector('.pop-done')
    expect(done.hidden).toBe(false)
    expect(done.textContent).toBe('Popped into Inboxclosing…')
    expect(editor().isEmpty).toBe(true)
    expect(fake.callsOf('pop_close')).toHaveLength(0)
    await act(async () => new Promise((r) => setTimeout(r, 950)))
    expect(fake.callsOf('pop_close')).toHaveLength(1)
  })

  it.each([
    ['a sealed pop with the Vault locked', true, refusal('vault_locked'), VAULT_LOCKED_HERE],
    ['a note the back end finds too large', false, refusal('body_too_large'), TOO_LONG],
    ['any other failure', false, refusal('internal'), "Couldn't save. Your text is still here."],
  ])('%s keeps the text and says why', async (_, sealed, failure, text) => {
    await open()
    await type('Safe code 1234')
    if (sealed) await act(async () => document.querySelector('#captureVault').click())
    await pop()
    expect(fake.callsOf('pop_submit')[0].args.vault).toBe(sealed)
    await answer('pop_submit', failure)
    expect(foot()).toBe(text)
    expect(editor().getText()).toBe('Safe code 1234')
  })

  it('refuses text over the body limit without a command', async () => {
    await open()
    await act(async () => { editor().commands.setContent(`<p>${'x'.repeat(1048577)}</p>`) })
    await pop()
    expect(fake.callsOf('pop_submit')).toHaveLength(0)
    expect(foot()).toBe(TOO_LONG)
  })

  it('hands its text, Vault choice and stack over when asked, and Escape closes at once', async () => {
    await open()
    await type('half a thought')
    await act(async () => fake.emit('pop-handoff', { id: 4 }))
    await settle()
    expect(fake.callsOf('pop_handoff')[0].args).toEqual({ id: 4, html: '<p>half a thought</p>', vault: false, stackId: null })
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })))
    expect(fake.callsOf('pop_close')).toHaveLength(1)
    expect(editor().isEmpty).toBe(true)
    await act(async () => fake.emit('pop-handoff', { id: 5 }))
    await settle()
    expect(fake.callsOf('pop_handoff')[1].args).toEqual({ id: 5, html: '', vault: false, stackId: null })
  })

  it('hands over the empty text when the editor holds only spaces, breaks or an empty list', async () => {
    await open()
    for (const [i, html] of ['<p>   </p>', '<p><br><br></p>', '<ul><li><p></p></li></ul>'].entries()) {
      await act(async () => { editor().commands.setContent(html, true) })
      await act(async () => fake.emit('pop-handoff', { id: i }))
      await settle()
      expect(fake.callsOf('pop_handoff')[i].args).toEqual({ id: i, html: '', vault: false, stackId: null })
    }
  })

  it('wears the first paint’s theme until its stack is known', async () => {
    window.__QUILLORY_APPEARANCE__ = Object.freeze({ theme: 'jotter', mode: 'light' })
    await act(async () => mount.root.render(<PopWindow />))
    await answer('appearance_settings', { theme: 'admiral', mode: 'light', themePerStack: true, density: 'comfortable', motion: true, defaultPaper: null })
    expect(document.body.getAttribute('data-theme')).toBe('jotter')
    await answer('stack_list', [{ id: 's1', name: 'Inbox', theme: 'bubble' }])
    expect(document.body.getAttribute('data-theme')).toBe('jotter')
    await answer('pop_stack', 'Inbox')
    expect(document.body.getAttribute('data-theme')).toBe('bubble')
  })

  it('picks a stack from the menu by keys; Escape there closes only the menu', async () => {
    await open()
    await act(async () => chip().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })))
    const menu = document.querySelector('#popStackMenu')
    expect(document.activeElement.textContent).toBe('Inbox')
    await act(async () => menu.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })))
    expect(document.querySelector('#popStackMenu')).toBeNull()
    expect(fake.callsOf('pop_close')).toHaveLength(0)
    expect(document.activeElement).toBe(chip())

    await act(async () => chip().click())
    await act(async () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })))
    expect(document.activeElement.textContent).toBe('Work')
    await act(async () => document.activeElement.click())
    expect(chip().getAttribute('aria-label')).toBe('Pop into Work. Choose a stack')
    await type('for work')
    await pop()
    expect(fake.callsOf('pop_submit')[0].args.stackId).toBe('s2')
  })
  it('falls back to its own stack when the picked one is archived meanwhile', async () => {
    await open()
    await act(async () => chip().click())
    await act(async () => [...document.querySelectorAll('#popStackMenu .chip')].find((b) => b.textContent === 'Work').click())
    expect(chip().getAttribute('aria-label')).toBe('Pop into Work. Choose a stack')
    await act(async () => fake.emit('data-changed', { area: 'stacks' }))
    await answer('stack_list', [STACKS[0]])
    expect(chip().getAttribute('aria-label')).toBe('Pop into Inbox. Choose a stack')
    await type('after the archive')
    await act(async () => fake.emit('pop-handoff', { id: 7 }))
    await settle()
    expect(fake.callsOf('pop_handoff')[0].args.stackId).toBe(null)
    await pop()
    expect(fake.callsOf('pop_submit')[0].args.stackId).toBe(null)
  })
})
