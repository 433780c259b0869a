// Short titles, countdown texts and the notice line's timer.
import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { firstLine, noticeTitle, shortTitle, streamNoticeTexts } from './short_titles.js'
import { formatCountdown, msUntil } from './timers.js'
import { NoticeLine } from './NoticeLine.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

describe('short titles', () => {
  it.each([
    ['\n  \n  Buy   milk\t now \nlater', 'Buy milk now'],
    ['', ''],
    [' \n \n', ''],
  ])('firstLine(%j)', (text, expected) => expect(firstLine(text)).toBe(expected))

  it.each([
    ['Short one', 20, 'Short one'],
    ['The quick brown fox jumps over', 20, 'The quick brown fox…'],
    ['Averyveryverylongwordwithoutspaces', 10, 'Averyveryv…'],
    ['ab cdefghijklmnop', 10, 'ab cdefghi…'],
    ['😀😀😀😀😀😀', 4, '😀😀😀😀…'],
    // The space is the 16th character (the 31st UTF-16 unit): not past half of 40, so no cut back to it.
    [`${'😀'.repeat(15)} ${'x'.repeat(30)}`, 40, `${'😀'.repeat(15)} ${'x'.repeat(24)}…`],
  ])('shortTitle(%j, %i)', (text, max, expected) => expect(shortTitle(text, max)).toBe(expected))

  it('names sealed and plain notes', () => {
    expect(noticeTitle({ body: null, vaultLabel: '\u200B' })).toBe('Sealed note')
    expect(noticeTitle({ body: null, vaultLabel: ' Bank ' })).toBe('Bank')
    expect(noticeTitle({ body: { plainText: '  ' }, vaultLabel: null })).toBe(null)
    expect(noticeTitle({ body: { plainText: 'Call the dentist about Tuesday and the other thing' }, vaultLabel: null }))
      .toBe('Call the dentist about Tuesday and the…')
    // A checklist's boxes are part of the plain text, and count toward the 40 characters.
    expect(noticeTitle({ body: { plainText: '[ ] Milk\n[x] Eggs' }, vaultLabel: null })).toBe('[ ] Milk')
    expect(noticeTitle({ body: { plainText: '\n  [x] Done already' }, vaultLabel: null })).toBe('[x] Done already')
    expect(noticeTitle({ body: { plainText: '[x] Pick up the parcel from the post office today' }, vaultLabel: null }))
      .toBe('[x] Pick up the parcel from the post…')
    expect(streamNoticeTexts.archived(1)).toBe('Archived 1 note. Still searchable.')
    expect(streamNoticeTexts.moved(1204, 'Work')).toBe('Moved 1204 notes to Work.')
  })
})

describe('countdowns', () => {
  it.each([[0, '0:00'], [-5, '0:00'], [61001, '1:02'], [245000, '4:05'], [999, '0:01']])(
    'formatCountdown(%i)', (ms, text) => expect(formatCountdown(ms)).toBe(text))

  it('measures until a stamp', () => {
    const now = Date.parse('2025-03-10T10:00:00.000Z')
    expect(msUntil('2025-03-10T10:00:05.000Z', now)).toBe(5000)
    expect(msUntil('2025-03-10T09:00:00.000Z', now)).toBe(0)
    expect(msUntil('not a stamp', now)).toBe(null)
  })
})

describe('NoticeLine', () => {
  let container
  let root
  beforeEach(() => {
    vi.useFakeTimers()
    container = document.createElement('div')
    document.body.append(container)
    root = createRoot(container)
  })
  afterEach(async () => {
    await act(async () => root.unmount())
    container.remove()
    vi.useRealTimers()
  })

  it('waits while hovered and dismisses a full time after the pointer leaves', async () => {
    const dismissed = vi.fn()
    const notice = { kind: 'said', text: 'Moved 2 notes to Trash.' }
    await act(async () => root.render(<NoticeLine notice={notice} onDismiss={dismissed} time={60000} />))
    const line = container.querySelector('.notice')
    await act(async () => line.dispatchEvent(new PointerEvent('pointerover', { bubbles: true })))
    await act(async () => vi.advanceTimersByTime(120000))
    expect(dismissed).not.toHaveBeenCalled()
    await act(async () => line.dispatchEvent(new PointerEvent('pointerout', { bubbles: true })))
    await act(async () => vi.advanceTimersByTime(59000))
    expect(dismissed).not.toHaveBeenCalled()
    await act(async () => vi.advanceTimersByTime(1000))
    expect(dismissed).toHaveBeenCalledTimes(1)
  })

  it('waits while the focus stays on the line when the next notice replaces it', async () => {
    const dismissed = vi.fn()
    const show = (text) => act(async () => root.render(
      <NoticeLine notice={{ kind: 'said', text }} onDismiss={dismissed} time={15000} />))
    await show('Moved 1 note to Trash.')
    const dismiss = [...container.querySelectorAll('button')].find((b) => b.textContent === 'Dismiss')
    await act(async () => dismiss.focus())
    await show('Moved 2 notes to Trash.')
    expect(document.activeElement).toBe(dismiss)
    await act(async () => vi.advanceTimersByTime(60000))
    expect(dismissed).not.toHaveBeenCalled()
    await act(async () => dismiss.blur())
    await act(async () => vi.advanceTimersByTime(15000))
    expect(dismissed).toHaveBeenCalledTimes(1)
  })

  it('keeps a problem until dismissed and offers Undo for an archive', async () => {
    const undo = vi.fn()
    await act(async () => root.render(<NoticeLine notice={{ kind: 'problem', text: 'Bad.' }} onDismiss={() => {}} time={15000} />))
    expect(container.querySelector('.banner[role=alert]').textContent).toBe('Bad.Dismiss')
    await act(async () => root.render(<NoticeLine notice={{ kind: 'archived', text: 'Archived.', undo }} onDismiss={() => {}} time={null} />))
    const undoButton = [...container.querySelectorAll('button')].find((b) => b.textContent === 'Undo')
    await act(async () => undoButton.click())
    expect(undo).toHaveBeenCalled()
    const undoShown = async (notice) => {
      await act(async () => root.render(<NoticeLine notice={notice} onDismiss={() => {}} time={null} />))
      return [...container.querySelectorAll('button')].some((b) => b.textContent === 'Undo')
    }
    expect(await undoShown({ kind: 'done', text: 'Moved to Trash.', undo })).toBe(true)
    expect(await undoShown({ kind: 'done', text: 'Saved.' })).toBe(false)
  })
})
