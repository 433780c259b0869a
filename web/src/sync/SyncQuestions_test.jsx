// The sync questions against a fake shell: the Keep answer's notice, and a
// question the worker no longer holds.
import { act, createRef } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { SyncQuestions } from './SyncQuestions.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const refusal = (code, message) => new Error(code, { cause: { code, message } })
const ROWS = [{ stackId: 's1', name: 'Work', drive: 'drive', state: 'waiting', notes: 10, conflicts: 0 }]
const waitingRow = (asked) => ({ stackId: 's1', asked, deletes: { notes: 3, devices: ['Desk'] }, answered: false, pending: false })

let fake
let mount
let said
const answer = callAnswerer(() => fake)
const button = (name) => [...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.textContent === name)
const armed = () => act(async () => { await new Promise((r) => setTimeout(r, 1100)) })

async function ask(asked) {
  said = []
  const handle = createRef()
  await act(async () => mount.root.render(
    <SyncQuestions rows={ROWS} currentId="s1" vault={{ state: 'locked' }} say={(n) => said.push(n)} handle={handle} />,
  ))
  await answer('sync_waiting', [waitingRow(asked)])
  await answer('sync_held', [])
}

beforeEach(() => {
  fake = installFakeShell()
  mount = mountRoot()
})
afterEach(async () => {
  await mount.unmount()
  fake.remove()
})

describe('the deletion question', () => {
  it('keeps the notes, sends the question’s stamp and says who gets them back', async () => {
    await ask(7)
    expect(document.querySelector('[role=alertdialog] h2').textContent).toBe('Delete 3 notes here too?')
    expect(button('Keep them').getAttribute('aria-disabled')).toBe('true')
    await act(async () => button('Keep them').click())
    expect(fake.callsOf('sync_answer_deletes')).toHaveLength(0)
    await armed()
    await act(async () => button('Keep them').click())
    expect(fake.callsOf('sync_answer_deletes').map((c) => c.args)).toEqual([{ stackId: 's1', keep: true, asked: 7 }])
    await answer('sync_answer_deletes', null)
    expect(document.querySelector('[role=alertdialog]')).toBeNull()
    expect(said).toEqual([{ kind: 'said', text: 'Kept the 3 notes in Work. They go back on your drive, so Desk gets them back too.' }])
  })

  it('holds its text in the dialog body, ends on its primary answer and does not submit on Enter', async () => {
    await ask(2)
    const dialog = document.querySelector('[role=alertdialog]')
    expect(dialog.querySelector('.body p').id).toBe(dialog.getAttribute('aria-describedby'))
    const buttons = [...dialog.querySelectorAll('.actions button')]
    expect(buttons.map((b) => [b.textContent, b.type, b.classList.contains('btn-primary')]))
      .toEqual([['Keep them', 'button', false], ['Delete them', 'button', true]])
    await armed()
    await act(async () => dialog.requestSubmit())
    expect(fake.callsOf('sync_answer_deletes')).toHaveLength(0)
    expect(document.querySelector('[role=alertdialog]')).toBe(dialog)
  })

  it('closes quietly when the worker no longer holds the question, without dismissing it', async () => {
    await ask(1)
    await armed()
    await act(async () => button('Delete them').click())
    await answer('sync_answer_deletes', refusal('not_found', 'That question is no longer open.'))
    expect(said).toEqual([])
    await settle()
    // Not dismissed: it opens again at once while the worker still lists it.
    expect(document.querySelector('[role=alertdialog]')).not.toBeNull()
  })
})
