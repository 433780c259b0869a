import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, describe, expect, it } from 'vitest'
import MainWindow from './MainWindow.jsx'
import { installFakeShell } from '../test/fake_shell.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

async function renderMain() {
  const container = document.createElement('div')
  document.body.append(container)
  const root = createRoot(container)
  await act(async () => root.render(<MainWindow />))
  return { container, unmount: () => act(async () => { root.unmount(); container.remove() }) }
}

describe('MainWindow', () => {
  let fake
  let view
  afterEach(async () => {
    await view?.unmount()
    fake?.remove()
    fake = undefined
  })

  it.each([
    ['the version', (call) => call.resolve('0.1.0'), 'Version 0.1.0'],
    ['the back end’s message', (call) => call.reject({ code: 'no_store', message: 'Quillory could not open your notes.', path: null }),
      'Quillory could not open your notes.'],
    ['the generic message for a refusal', (call) => call.reject('Command app_version not allowed by ACL'),
      'Quillory could not run that command.'],
  ])('shows %s answered by app_version', async (_, answer, text) => {
    fake = installFakeShell()
    view = await renderMain()
    await act(async () => answer(fake.callsOf('app_version')[0]))
    expect(view.container.textContent).toContain(text)
    expect(view.container.querySelector('#captureField')).not.toBe(null)
  })

  it('says the back end is not connected without the shell, and offers no capture box', async () => {
    view = await renderMain()
    expect(view.container.querySelector('[role=alert]').textContent).toBe('The back end is not connected.')
    expect(view.container.querySelector('#captureField')).toBe(null)
  })
})
