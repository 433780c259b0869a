import { describe, expect, it } from 'vitest'
import { countLabel, formatBytes } from './counts.js'

describe('counted nouns and sizes', () => {
  it.each([[1, '1 file'], [0, '0 files'], [1204, '1,204 files']])('countLabel(%i)', (n, text) => {
    expect(countLabel(n, 'file', 'files')).toBe(text)
  })

  it.each([
    [1, '1 byte'], [1023, '1,023 bytes'], [1024, '1 KB'], [1048575, '1,024 KB'], [1048576, '1.0 MB'],
    [26214400, '25.0 MB'], [1073741824, '1.0 GB'],
  ])('formatBytes(%i)', (n, text) => expect(formatBytes(n)).toBe(text))
})
