// Paper colour picks: unlike the neighbours, by cycle or at random.
import { afterEach, describe, expect, it } from 'vitest'
import { PAPER_COLORS, nextPaperColor, pickPaperColor, pickPaperColors, readPaperPick, writePaperPick } from './paper.js'

afterEach(() => localStorage.clear())

describe('pickPaperColor', () => {
  it.each([
    ['cycles past the neighbour', ['blue'], 'cycle', 'blue', 'green'],
    ['cycles from yellow without a last pick', [], 'cycle', null, 'yellow'],
    ['skips several neighbours', ['pink', 'blue'], 'cycle', 'yellow', 'green'],
    ['wraps at the end', ['yellow'], 'cycle', 'gray', 'pink'],
  ])('%s', (_, neighbours, method, last, expected) => {
    expect(pickPaperColor(neighbours, method, last)).toBe(expected)
  })

  it('picks any colour when every one is a neighbour', () => {
    expect(pickPaperColor([...PAPER_COLORS], 'random', null, () => 0.99)).toBe('gray')
    expect(pickPaperColor([...PAPER_COLORS], 'cycle', 'teal')).toBe('gray')
  })

  it('picks at random among the allowed ones', () => {
    expect(pickPaperColor(['yellow'], 'random', null, () => 0)).toBe('pink')
  })
})

describe('pickPaperColors', () => {
  it('avoids the note before (its new pick), its own colour and an uncoloured note after', () => {
    const notes = [{ id: 'a', color: 'yellow' }, { id: 'b', color: 'pink' }, { id: 'c', color: 'blue' }, { id: 'd', color: 'green' }]
    const { picks, last } = pickPaperColors(notes, ['b', 'c'], 'cycle', null)
    // b avoids yellow (a), pink (own) and nothing after (c is coloured too): blue.
    // c avoids blue (b's pick), blue (own) and green (d): from after blue, orange.
    expect(picks).toEqual({ b: 'blue', c: 'orange' })
    expect(last).toBe('orange')
  })
})

describe('the pick memory', () => {
  it('reads defaults from nothing or junk and merges writes', () => {
    expect(readPaperPick()).toEqual({ method: 'random', last: null, randomDefault: false })
    localStorage.setItem('quillory.paperPick', '{"method":"sideways","randomDefault":"yes"}')
    expect(readPaperPick()).toEqual({ method: 'random', last: null, randomDefault: false })
    writePaperPick({ method: 'cycle' })
    writePaperPick({ last: 'teal' })
    expect(readPaperPick()).toEqual({ method: 'cycle', last: 'teal', randomDefault: false })
    expect(nextPaperColor(['gray'])).toBe('yellow')
    expect(readPaperPick().last).toBe('yellow')
  })
})
