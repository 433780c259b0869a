import { describe, expect, it } from 'vitest'
import { pickPaperColors } from '../capture/paper.js'
import { colorTargets, groupByColor, pinChange, sharedColor, splitTagNames } from './bulk_logic.js'

const r = (id, pinned = false, color = null) => ({ id, pinned, color })

describe('bulk actions', () => {
  it('pins only the unpinned of a mix, and unpins all when all are pinned', () => {
    expect(pinChange([r('a', true), r('b'), r('c')])).toEqual({ pinned: true, ids: ['b', 'c'] })
    expect(pinChange([r('a', true), r('b', true)])).toEqual({ pinned: false, ids: ['a', 'b'] })
  })
  it('colours only the notes not already in the colour; a mix marks no shared colour', () => {
    const rows = [r('a', false, 'blue'), r('b', false, 'pink'), r('c')]
    expect(colorTargets(rows, 'blue')).toEqual(['b', 'c'])
    expect(colorTargets(rows, null)).toEqual(['a', 'b'])
    expect(sharedColor(rows)).toBe(undefined)
    expect(sharedColor([r('a', false, 'teal'), r('b', false, 'teal')])).toBe('teal')
    expect(sharedColor([r('a'), r('b')])).toBe(null)
  })
  it('splits the tag field at commas, dropping empties and repeats', () => {
    expect(splitTagNames('work, Home, home,, ,')).toEqual(['work', 'Home'])
    expect(splitTagNames(' , ')).toEqual([])
  })
  it('random colours differ from their stream neighbours and go out one group per colour', () => {
    const rows = [r('x', false, 'yellow'), r('a'), r('b'), r('c'), r('y', false, 'pink')]
    const { picks } = pickPaperColors(rows, ['a', 'b', 'c'], 'cycle', null)
    expect(picks.a).not.toBe('yellow')
    expect(picks.a).not.toBe(picks.b)
    expect(picks.b).not.toBe(picks.c)
    expect(picks.c).not.toBe('pink')
    const groups = groupByColor(picks)
    expect(groups.flatMap((g) => g.ids).sort()).toEqual(['a', 'b', 'c'])
  })
})
