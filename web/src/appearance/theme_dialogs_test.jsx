// The questions before a theme is installed or removed, while the command
// they started runs: every button stays where the focus can be and does
// nothing, so the focus stays on the pressed one.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mountRoot } from '../test/mount.js'
import { ImportThemeDialog } from './ImportThemeDialog.jsx'
import { RemoveThemeDialog } from './RemoveThemeDialog.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let mount
beforeEach(() => { mount = mountRoot() })
afterEach(async () => { await mount.unmount() })

const dialog = () => document.querySelector('form.dialog')
const button = (label) => [...dialog().querySelectorAll('button')].find((b) => b.textContent === label)

const preview = { manifest: { name: 'Dusk', description: 'Evening colours.', author: { name: 'Ana' }, version: '1.0.0' }, collision: true, builtIn: false }
const question = { name: 'Dusk', added: true, references: { app: true, stacks: [] } }

describe('a theme question while its command runs', () => {
  it.each([
    ['import', (busy, calls) => (
      <ImportThemeDialog preview={preview} busy={busy} problem={null} onInstall={calls.primary} onCancel={calls.cancel} />
    ), 'Keep both', 'Importing…'],
    ['removal', (busy, calls) => (
      <RemoveThemeDialog question={question} busy={busy} problem={null} onRemove={calls.primary} onCancel={calls.cancel} />
    ), 'Remove theme', 'Removing…'],
  ])('(%s) keeps the focus on the pressed button and ignores every press', async (_, draw, primary, busyLabel) => {
    const calls = { primary: vi.fn(), cancel: vi.fn() }
    await act(async () => mount.root.render(draw(false, calls)))
    button(primary).focus()
    await act(async () => mount.root.render(draw(true, calls)))
    expect(document.activeElement).toBe(button(busyLabel))
    for (const b of dialog().querySelectorAll('button')) {
      expect([b.textContent, b.getAttribute('aria-disabled'), b.disabled, b.inert]).toEqual([b.textContent, 'true', false, false])
      await act(async () => b.click())
    }
    expect(calls.primary).not.toHaveBeenCalled()
    expect(calls.cancel).not.toHaveBeenCalled()
  })
})
