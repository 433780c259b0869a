// The select-mode bar's popovers. The colour popover opens on the notes' shared colour:
// that dot is checked and focused; for notes of several colours no dot is
// checked and the no-colour dot takes the focus.
import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { BulkBar } from './BulkBar.jsx'
import { sharedColor } from './bulk_logic.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const rows = (...colors) => colors.map((color, i) => ({ id: `n${i}`, pinned: false, color }))

describe('the select-mode bar popovers', () => {
  let fake
  let mount
  beforeEach(() => {
    fake = installFakeShell()
    mount = mountRoot()
    mount.container.className = 'window'
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
  })

  it.each([
    ['a shared colour', rows('teal', 'teal'), 'Teal', 'Teal'],
    ['no colour on any', rows(null, null), 'No color', 'No color'],
    ['mixed colours', rows('teal', 'pink', null), null, 'No color'],
  ])('%s', async (_, selected, checked, focused) => {
    const onColor = vi.fn()
    await act(async () => mount.root.render(
      <BulkBar count={selected.length} busy={false} allPinned={false} color={sharedColor(selected)} otherStacks={[]} deletes={false}
        onPin={vi.fn()} onColor={onColor} onRandomColor={vi.fn()} onTag={vi.fn()} onMove={vi.fn()} onArchive={vi.fn()}
        onTrash={vi.fn()} onMerge={vi.fn()} onVault={vi.fn()} onCancel={vi.fn()} />,
    ))
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Color')
    button.focus()
    await act(async () => button.click())
    const dots = [...document.querySelectorAll('[aria-label="Paper color"] [role=radio]')]
    expect(dots.length).toBeGreaterThan(0)
    expect(dots.filter((d) => d.getAttribute('aria-checked') === 'true').map((d) => d.getAttribute('aria-label')))
      .toEqual(checked ? [checked] : [])
    expect(document.activeElement.getAttribute('aria-label')).toBe(focused)
    await act(async () => document.activeElement.click())
    expect(onColor).toHaveBeenCalledWith(focused === 'Teal' ? 'teal' : null)
    expect(document.activeElement).toBe(button)
  })

  it('keeps the focus where the keys moved it in the Move menu when the bar draws again', async () => {
    const stacks = [{ id: 's2', name: 'Two' }, { id: 's3', name: 'Three' }]
    const bar = (count) => (
      <BulkBar count={count} busy={false} allPinned={false} color={null} otherStacks={stacks} deletes={false}
        onPin={vi.fn()} onColor={vi.fn()} onRandomColor={vi.fn()} onTag={vi.fn()} onMove={vi.fn()} onArchive={vi.fn()}
        onTrash={vi.fn()} onMerge={vi.fn()} onVault={vi.fn()} onCancel={vi.fn()} />
    )
    await act(async () => mount.root.render(bar(2)))
    await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Move to stack').click())
    expect(document.activeElement.textContent).toBe('Two')
    await act(async () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true })))
    expect(document.activeElement.textContent).toBe('Three')
    await act(async () => mount.root.render(bar(3)))
    expect(document.activeElement.textContent).toBe('Three')
  })

  // The chips are the tags whose names hold the whole typed text, in any case.
  it.each([
    ['WO', ['work', 'homework']],
    ['home, wo', []],
    ['', ['work', 'homework', 'cats']],
  ])('the Add tags popover lists the tags that contain %j', async (typed, chips) => {
    await act(async () => mount.root.render(
      <BulkBar count={2} busy={false} allPinned={false} color={null} otherStacks={[]} deletes={false}
        onPin={vi.fn()} onColor={vi.fn()} onRandomColor={vi.fn()} onTag={vi.fn()} onMove={vi.fn()} onArchive={vi.fn()}
        onTrash={vi.fn()} onMerge={vi.fn()} onVault={vi.fn()} onCancel={vi.fn()} />,
    ))
    await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Tag').click())
    await act(async () => fake.callsOf('tag_list').forEach((c) => c.resolve(
      ['work', 'homework', 'cats'].map((name, i) => ({ id: `t${i}`, name, color: null })),
    )))
    const field = document.querySelector('input[aria-label="Add a tag to every note"]')
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, typed)
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    expect([...document.querySelectorAll('[aria-label="Existing tags"] button')].map((b) => b.textContent)).toEqual(chips)
  })
})
