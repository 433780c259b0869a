import { describe, expect, it } from 'vitest'
import { formatBytes } from '../ui/counts.js'
import { encodingLabel, isLongText, noteSizeText, snapshotTimeLabel } from './import_texts.js'

describe('import texts', () => {
  it.each([
    [1048576, '1 MB', '1.0 MB'], [1600000, '1.5 MB', '1.5 MB'], [300, '1 KB', '300 bytes'], [10240, '10 KB', '10 KB'],
  ])('noteSizeText(%i) drops ".0" where formatBytes keeps it', (n, note, bytes) => {
    expect(noteSizeText(n)).toBe(note)
    expect(formatBytes(n)).toBe(bytes)
  })

  it.each([['windows-1252', 'Windows-1252'], ['utf-16be', 'UTF-16 BE'], ['koi8-r', 'koi8-r']])('encoding %s', (name, label) => {
    expect(encodingLabel(name)).toBe(label)
  })

  it.each([['x'.repeat(399), false], ['x'.repeat(400), true], ['a\nb\nc\nd\ne', false], ['a\nb\nc\nd\ne\nf', true]])('long %#', (text, long) => {
    expect(isLongText(text)).toBe(long)
  })

  it('labels a snapshot by its UTC time in local time, and nothing for other names', () => {
    const now = new Date(Date.UTC(2026, 2, 4, 15, 0, 0))
    const today = snapshotTimeLabel('pre-import-20260304-150700', now)
    expect(today).toMatch(/ today$/)
    expect(snapshotTimeLabel('pre-import-20250102-030400', now)).toMatch(/ on Jan [12]$/)
    expect(snapshotTimeLabel('pre-import-20260230-120000', now)).toBeNull()
    expect(snapshotTimeLabel('pre-import', now)).toBeNull()
  })
})
