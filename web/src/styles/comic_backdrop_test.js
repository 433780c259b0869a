// @vitest-environment node
// Comic's backdrop is printed paper: a vignette of the paper's own brown
// darkens the edges in both modes, over a grain that alone turns blue-white
// in dark.
import { readFileSync } from 'node:fs'
import { expect, test } from 'vitest'
import { parseSheet, splitTopLevel } from '../test/css_sheet.js'

const blocks = parseSheet(readFileSync(new URL('./themes/comic.css', import.meta.url), 'utf8'))
// The background layers of the block written for `selector`.
const layers = (selector) => {
  const block = blocks.find((b) => b.prelude === selector)
  const background = /(?:^|;)\s*background:\s*([^;]+)/.exec(block?.declarations ?? '')
  return splitTopLevel(background?.[1] ?? '')
}

test('comic keeps one vignette colour in dark; only the grain has a dark form', () => {
  const light = layers('[data-theme="comic"] .window::before')
  const dark = layers('[data-theme="comic"][data-mode="dark"] .window::before')
  expect(light[0]).toBe('radial-gradient(120% 95% at 50% 40%, transparent 55%, #5c3e0a29)')
  expect(dark[0]).toBe(light[0])
  expect(dark).toHaveLength(2)
  expect(dark[1]).toMatch(/^url\("data:image\/svg\+xml,/)
  expect(dark[1]).not.toBe(light[1])
})
