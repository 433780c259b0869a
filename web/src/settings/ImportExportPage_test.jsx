import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { ImportExportPage, preselected } from './ImportExportPage.jsx'

vi.mock('./export_palette.js', () => ({ readExportPalette: () => Array(128).fill('#123456') }))

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message) => new Error(code, { cause: { code, message, path: null } })
const OPEN = [{ id: 's1', name: 'Home' }, { id: 's2', name: 'Work' }]
const ALL = [...OPEN, { id: 's3', name: 'Old' }]

describe('the Import & export page', () => {
  let fake
  let mount
  const answer = callAnswerer(() => fake)
  const button = (name) => [...document.querySelectorAll('button')].find((b) => b.textContent === name)
  const click = (el) => act(async () => el.click())
  const text = () => document.body.textContent
  const field = (label) => document.querySelector(`[aria-label="${label}"]`)
  const pick = (select, value) => act(async () => {
    select.value = value
    select.dispatchEvent(new Event('change', { bubbles: true }))
  })

  const render = async (currentStackId) => {
    await act(async () => mount.root.render(<ImportExportPage currentStackId={currentStackId} />))
    await answer('stack_list', (call) => (call.args.includeArchived ? ALL : OPEN))
  }

  beforeEach(() => {
    fake = installFakeShell()
    mount = mountRoot()
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  it('preselects the current stack when listed, else the first', () => {
    expect(preselected(OPEN, 's2')).toBe('s2')
    expect(preselected(OPEN, 's3')).toBe('s1')
    expect(preselected([], 's1')).toBeNull()
  })

  it('exports a stack as text, and says so when the dialog is cancelled or the export fails', async () => {
    await render('s3')
    expect(field('Stack to export').value).toBe('s1')
    expect(field('Stack for rich export').value).toBe('s3')
    await pick(field('Stack to export'), 's2')
    await click(button('Export text…'))
    expect(button('Exporting…').disabled).toBe(true)
    expect(fake.callsOf('export_stack_text')[0].args).toEqual({ stackId: 's2' })
    await answer('export_stack_text', { exported: 2, omittedVault: 1 })
    expect(text()).toContain('Exported 2 notes. Left out 1 Vault entry. Keep the .txt and .txt.quillory.json files together for exact re-import.')
    await click(button('Export text…'))
    await answer('export_stack_text', null)
    expect(text()).toContain('Export canceled.')
    await click(button('Export text…'))
    await answer('export_stack_text', refusal('io', 'Couldn’t write /tmp/x.txt.'))
    expect(document.querySelector('[role="alert"]').textContent).toBe('Couldn’t write /tmp/x.txt.')
  })

  it('shows empty and failed stack lists', async () => {
    await act(async () => mount.root.render(<ImportExportPage currentStackId={null} />))
    expect(field('Stack to export').textContent).toBe('Loading stacks…')
    await answer('stack_list', (call) => (call.args.includeArchived ? Promise.reject(refusal('io', 'Store busy.').cause) : []))
    expect(field('Stack to export').textContent).toBe('No open stacks')
    expect(button('Export text…').disabled).toBe(true)
    expect(document.querySelector('.banner[role="alert"]').textContent).toBe('Store busy.Retry')
    await click(button('Retry'))
    expect(fake.callsOf('stack_list').filter((c) => c.args.includeArchived)).toHaveLength(2)
  })

  it('refuses PDF with Vault entries before any dialog, and asks before each unencrypted export', async () => {
    await render('s1')
    await click(field('Include Vault entries in rich export'))
    await pick(field('Rich export format'), 'pdf')
    await click(button('Export…'))
    expect(text()).toContain('Choose Markdown, HTML, or ZIP to export Vault entries.')
    expect(fake.callsOf('export_rich')).toHaveLength(0)

    await pick(field('Rich export format'), 'md')
    await pick(field('Markdown formatting'), 'spans')
    await click(button('Export…'))
    expect(text()).toContain('This file will contain unencrypted Vault entries.')
    expect(fake.callsOf('export_rich')).toHaveLength(0)
    await click(button('Cancel'))
    expect(text()).not.toContain('unencrypted Vault entries')
    await click(button('Export…'))
    await click(button('Export unencrypted entries…'))
    const { options } = fake.callsOf('export_rich')[0].args
    expect(options).toEqual({ stackId: 's1', format: 'md', spans: true, palette: Array(128).fill('#123456'), includeVault: true, confirmed: true })
    await answer('export_rich', { exported: 1, omittedVault: 0 })
    expect(text()).toContain('Exported 1 note. Left out 0 Vault entries.')
    await click(button('Export…'))
    expect(fake.callsOf('export_rich')).toHaveLength(1)
    expect(text()).toContain('This file will contain unencrypted Vault entries.')
  })

  it('sends ZIP without a stack', async () => {
    await render('s1')
    await pick(field('Rich export format'), 'zip')
    expect(field('Stack for rich export').disabled).toBe(true)
    await click(button('Export…'))
    expect(fake.callsOf('export_rich')[0].args.options).toMatchObject({ stackId: null, format: 'zip', includeVault: false, confirmed: false })
    await answer('export_rich', null)
    expect(text()).toContain('Export canceled.')
  })
})
