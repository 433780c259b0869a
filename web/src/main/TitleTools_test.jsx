import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { TitleTools } from './TitleTools.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

describe('TitleTools', () => {
  let mounted
  beforeEach(() => { mounted = mountRoot() })
  afterEach(async () => { await mounted.unmount() })
  const render = (props) => act(async () => mounted.root.render(<TitleTools {...props} />))
  const button = (name) => mounted.container.querySelector(`button[aria-label="${name}"]`)

  it('names the unlocked Vault with its time left, rounded up to whole seconds', async () => {
    const cases = [
      [65000, 'Vault is unlocked, 1:05 left. Lock now'],
      [64001, 'Vault is unlocked, 1:05 left. Lock now'],
      [null, 'Vault is unlocked. Lock now'],
    ]
    for (const [left, label] of cases) {
      await render({ vault: { state: 'unlocked' }, vaultLeft: left })
      expect(mounted.container.querySelector('#vault-button').getAttribute('aria-label'), String(left)).toBe(label)
    }
  })

  it('leaves the window buttons inert without the shell, and sends them to the window with it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    try {
      await render({})
      await settle()
      for (const name of ['Minimize', 'Maximize', 'Close']) await act(async () => button(name).click())
      await settle()
      expect(warn).not.toHaveBeenCalled()
    } finally {
      warn.mockRestore()
    }

    const fake = installFakeShell()
    try {
      await mounted.unmount()
      mounted = mountRoot()
      await render({})
      await settle()
      await act(async () => button('Minimize').click())
      await act(async () => button('Close').click())
      expect(fake.calls.map((c) => [c.command, c.args.label]).filter(([c]) => !c.endsWith('is_maximized')))
        .toEqual([['plugin:window|minimize', 'main'], ['plugin:window|close', 'main']])
    } finally {
      fake.remove()
    }
  })
})
