import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { SearchDialog } from '../search/SearchDialog.jsx'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { TipPrompt } from './TipPrompt.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const DAY = '2026-03-02'

describe('TipPrompt', () => {
  let fake
  let mounted
  let answer
  let extra
  beforeEach(() => {
    fake = installFakeShell()
    answer = callAnswerer(() => fake)
    mounted = mountRoot()
    extra = []
  })
  afterEach(async () => {
    await mounted.unmount()
    for (const el of extra) el.remove()
    fake.remove()
  })
  const prompt = () => document.querySelector('[aria-describedby=tip-body]')
  const show = (props = {}) => act(async () => mounted.root.render(<TipPrompt ready busy={false} openUrl={async () => {}} {...props} />))
  const add = (html) => {
    const el = document.createElement('div')
    el.innerHTML = html
    document.body.append(el)
    extra.push(el)
    return el
  }
  const becomeVisible = () => act(async () => document.dispatchEvent(new Event('visibilitychange')))

  it('holds its text in the dialog body and ends on the primary submit button, which opens the page before it closes', async () => {
    let opened
    const openUrl = () => new Promise((resolve, reject) => { opened = { resolve, reject } })
    await show({ openUrl })
    await answer('tip_prompt_due', DAY)
    const body = prompt().querySelector('.body')
    expect(body.querySelector('#tip-body')).not.toBeNull()
    const buttons = [...prompt().querySelectorAll('.actions button')]
    expect(buttons.map((b) => [b.textContent, b.type, b.classList.contains('btn-primary')]))
      .toEqual([['No thanks', 'button', false], ['Buy me a coffee', 'submit', true]])

    await act(async () => buttons[1].click())
    expect(prompt()).not.toBeNull()
    expect(buttons[1].getAttribute('aria-disabled')).toBe('true')
    await act(async () => opened.reject(new Error('No browser answered.')))
    expect(body.querySelector('[role=alert]').textContent).toBe('No browser answered.')
    expect(fake.callsOf('tip_prompt_shown')).toEqual([])

    await act(async () => buttons[1].click())
    await act(async () => opened.resolve())
    expect(prompt()).toBeNull()
    expect(fake.callsOf('tip_prompt_shown').map((c) => c.args)).toEqual([{ day: DAY }])
  })

  it('does not ask while a card is being edited, and asks again when the page comes back', async () => {
    const editing = add('<article class="is-editing"></article>')
    await show()
    await settle()
    expect(fake.callsOf('tip_prompt_due')).toEqual([])

    editing.remove()
    await becomeVisible()
    await answer('tip_prompt_due', DAY)
    expect(prompt()).not.toBeNull()
  })

  it('shows nothing when a menu opened while the ask was out', async () => {
    await show()
    add('<div role="menu"></div>')
    await answer('tip_prompt_due', DAY)
    expect(prompt()).toBeNull()
    expect(fake.callsOf('tip_prompt_shown')).toEqual([])
  })

  it('steps aside for the search dialog without recording the day, leaving the focus in search', async () => {
    const before = add('<button type="button">before</button>').firstChild
    before.focus()
    await show()
    await answer('tip_prompt_due', DAY)
    expect(prompt()).not.toBeNull()
    expect(document.activeElement.id).toBe('tip-body')

    const search = mountRoot()
    try {
      await act(async () => search.root.render(<SearchDialog vault={null} onOpen={() => {}} onPop={() => {}} onClose={() => {}} />))
      await settle()
      expect(prompt()).toBeNull()
      expect(fake.callsOf('tip_prompt_shown')).toEqual([])
      expect(document.activeElement.getAttribute('role')).toBe('combobox')
    } finally {
      await search.unmount()
    }
  })
})
