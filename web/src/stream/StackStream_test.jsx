// A note asked for from elsewhere that a filter hides: the filter is cleared
// once, and when the cleared list has loaded without the note, the list says
// it is not in the stream. The filter bar's tag chip wears its tag's dot.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { StackStream } from './StackStream.jsx'
import { FILTER_CLEARED, NOT_IN_STREAM } from './stream_texts.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const ROWS = [{ id: 'a', createdAt: '2026-01-05T10:00:00.000Z', pinned: false, kind: 'todo', color: null }]
const ready = (rows) => ({ read: { status: 'ready', value: { rows, stackCount: 3 } }, refetch: vi.fn() })
const TODO = { filter: 'todo', tag: null, sort: 'newest' }
const ALL = { filter: 'all', tag: null, sort: 'newest' }

let answerFake = null
const answer = callAnswerer(() => answerFake)

describe('a reveal in the stream', () => {
  let fake
  let mount
  beforeEach(() => {
    fake = installFakeShell()
    mount = mountRoot()
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  it('clears a filter that hides the note, then says it is not in the stream once the cleared list loaded', async () => {
    const reveal = { stackId: 's1', noteId: 'archived' }
    const onChoose = vi.fn(async () => true)
    const onRevealed = vi.fn()
    const show = (index, filters) => act(async () => mount.root.render(
      <StackStream
        preferences={{ kindLabel: 'topLeft', editClick: 'double', dateFormat: 'written' }} noticeTime="seconds15"
        index={index} indexFilters={filters} stackId="s1" stackName="Work" stacks={[{ id: 's1', name: 'Work' }]}
        filters={filters} view="stream" vaultUnlocked={false} offers={null} onChoose={onChoose} notices={null}
        editGuard={{ current: null }} reveal={reveal} onRevealed={onRevealed} onOpenRemoved={vi.fn()} onOpenTags={vi.fn()}
      />,
    ))
    await show(ready(ROWS), TODO)
    await settle()
    expect(onChoose).toHaveBeenCalledWith({ filters: ALL })
    expect(document.body.textContent).toContain(FILTER_CLEARED)
    expect(onRevealed).not.toHaveBeenCalled()

    await show({ read: { status: 'loading' }, refetch: vi.fn() }, ALL)
    await settle()
    expect(onRevealed).not.toHaveBeenCalled()

    await show(ready(ROWS), ALL)
    await settle()
    expect(onRevealed).toHaveBeenCalledWith(reveal)
    expect(document.body.textContent).toContain(NOT_IN_STREAM)
    expect(onChoose).toHaveBeenCalledTimes(1)
  })
})

describe('the filter bar’s tag chip', () => {
  let fake
  let mount
  beforeEach(() => {
    fake = installFakeShell()
    answerFake = fake
    mount = mountRoot()
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  // Tag names compare with only A to Z folded, as the store compares them.
  it.each([
    ['work', 'teal'],
    ['WORK', 'teal'],
    ['ärger', 'blue'],
    ['Ärger', 'red'],
    ['ÄRGER', 'red'],
    ['äRGER', 'blue'],
    ['home', null],
  ])('#%s wears the dot of the tag of its key', async (tag, color) => {
    const filters = { filter: 'all', tag, sort: 'newest' }
    await act(async () => mount.root.render(
      <StackStream
        preferences={{ kindLabel: 'topLeft', editClick: 'double', dateFormat: 'written' }} noticeTime="seconds15"
        index={ready(ROWS)} stackId="s1" stackName="Work" stacks={[{ id: 's1', name: 'Work' }]}
        filters={filters} view="stream" vaultUnlocked={false} offers={null} onChoose={vi.fn(async () => true)} notices={null}
        editGuard={{ current: null }} reveal={null} onRevealed={vi.fn()} onOpenRemoved={vi.fn()} onOpenTags={vi.fn()}
      />,
    ))
    await answer('tag_list', [
      { id: 't1', name: 'Work', color: 'teal' }, { id: 't2', name: 'Ärger', color: 'red' }, { id: 't3', name: 'ärger', color: 'blue' },
    ])
    const dot = document.querySelector('.filters .chip.is-on .tag-dot')
    expect(dot?.style.getPropertyValue('--tag-color') ?? null).toBe(color && `var(--c-${color})`)
  })
})
