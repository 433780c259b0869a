import { describe, expect, it } from 'vitest'
import { sizeFromDraft } from './FontControls.jsx'
import { fittingGroupCount, shownGroups, toolGroups, toolTitle } from './groups.js'

describe('shownGroups', () => {
  const fontTools = ['face', 'textStyle', 'smaller', 'size', 'larger']
  it('drops a group only when every one of its tools is hidden', () => {
    expect(shownGroups(fontTools).map((g) => g.id)).not.toContain('font')
    const four = shownGroups(fontTools.slice(0, 4)).find((g) => g.id === 'font')
    expect(four.tools.map((t) => t.id)).toEqual(['larger'])
    expect(shownGroups(['undo', 'redo', 'bold']).map((g) => g.id)).toEqual(['font', 'text', 'lists', 'insert', 'color'])
    expect(shownGroups([]).length).toBe(toolGroups.length)
  })

  it('titles a tool with its shortcut when it has one', () => {
    const tool = (id) => toolGroups.flatMap((g) => g.tools).find((t) => t.id === id)
    expect(toolTitle(tool('strike'))).toBe('Strikethrough (Ctrl+Shift+S)')
    expect(toolTitle(tool('image'))).toBe('Image')
  })
})

describe('fittingGroupCount', () => {
  // Six groups of 100 px, 28 px buttons, 2 px gaps; the spacer is always an item.
  const base = { widths: [100, 100, 100, 100, 100, 100], button: 28, gap: 2, status: null }
  // All six: 600 + 2 × 6 (six groups and the spacer) = 612.
  it.each([
    [612, null, 6],
    [611, null, 5], // five with More: 500 + 28 + 2 × 6 = 540
    [540, null, 5],
    [539, null, 4],
    [0, null, 0],
    // With a 150 px status text: all six need 600 + 150 + 2 × 7 = 764.
    [764, 150, 6],
    [763, 150, 5],
  ])('inner %i px with status %s fits %i groups', (inner, status, count) => {
    expect(fittingGroupCount({ ...base, inner, status })).toBe(count)
  })
})

describe('sizeFromDraft', () => {
  it.each([['200', 96], ['3', 6], ['14.6', 15], [' 20 ', 20], ['', null], ['abc', null], ['-5', 6]])('%s sets %s', (text, size) => {
    expect(sizeFromDraft(text)).toBe(size)
  })
})
