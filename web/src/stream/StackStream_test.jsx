// A note asked for from elsewhere that a filter hides: the filter is cleared
// once, and when the cleared list has loaded without the note, the list says
// it is not in the stream.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { StackStream } from './StackStream.jsx'
import { FILTER_CLEARED, NOT_IN_STREAM } from './stream_texts.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const ROWS = [{ id: 'a', createdAt: '2026-01-05T10:00:00.000Z', pinned: false, kind: 'todo', color: null }]
const ready = (rows) => ({ read: { status: 'ready', value: { rows, stackCount: 3 } }, refetch: vi.fn() })
const TODO = { filter: 'todo', tag: null, sort: 'newest' }
const ALL = { filter: 'all', tag: null, sort: 'newest' }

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
