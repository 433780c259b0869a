// The pre-paint script runs inline in index.html before anything else; these
// run its exact text against a document, as the web view would.
import { afterEach, describe, expect, it } from 'vitest'
import { CATALOG } from './theme_contract.js'
import html from '../../index.html?raw'

const script = html.match(/<script>([\s\S]*?)<\/script>/)[1]

function runPrepaint({ mirror, shell } = {}) {
  if (mirror !== undefined) localStorage.setItem('quillory.appearance', mirror)
  if (shell) window.__QUILLORY_APPEARANCE__ = Object.freeze(shell)
  new Function(script)()
  const body = document.body
  return {
    theme: body.getAttribute('data-theme'),
    mode: body.getAttribute('data-mode'),
    view: body.getAttribute('data-view'),
    scheme: document.documentElement.style.colorScheme,
    tokens: document.getElementById('quillory-first-paint-tokens')?.textContent ?? null,
  }
}

afterEach(() => {
  localStorage.clear()
  delete window.__QUILLORY_APPEARANCE__
  document.getElementById('quillory-first-paint-tokens')?.remove()
  for (const a of ['data-theme', 'data-mode', 'data-view']) document.body.removeAttribute(a)
})

describe('pre-paint script', () => {
  it('is plain ASCII, follows the charset declaration and lists the catalog in order', () => {
    expect(/^[\x00-\x7f]*$/.test(script)).toBe(true)
    expect(html.indexOf('<meta charset="UTF-8" />')).toBeLessThan(html.indexOf('<script>'))
    expect(JSON.parse(script.match(/var CATALOG = (\[.*?\]);/)[1])).toEqual([...CATALOG])
    expect(script).not.toMatch(/setItem|removeItem/)
  })

  it.each([
    ['no mirror and no shell global', {}, { theme: 'basic', mode: 'light', view: 'stream' }],
    ['a mirror that is not JSON', { mirror: '{theme' }, { theme: 'basic', mode: 'light', view: 'stream' }],
    ['each mirror field alone', { mirror: '{"theme":"nope","mode":"dark","view":"grid"}' },
      { theme: 'basic', mode: 'dark', view: 'grid' }],
    ['the shell global over the mirror',
      { mirror: '{"theme":"zine","mode":"dark","view":"grid"}', shell: { theme: 'basic', mode: 'light' } },
      { theme: 'basic', mode: 'light', view: 'grid' }],
    ['an installed theme with its tokens', { shell: { theme: 'my-ink', mode: 'dark', tokenCss: '[data-theme=my-ink]{}' } },
      { theme: 'my-ink', mode: 'dark', tokens: '[data-theme=my-ink]{}' }],
    ['an installed theme with no tokens', { mirror: '{"theme":"zine"}', shell: { theme: 'my-ink', tokenCss: '' } },
      { theme: 'zine', tokens: null }],
    ['an id with a capital letter', { mirror: '{"theme":"arcade"}', shell: { theme: 'My_Ink', tokenCss: 'x{}' } },
      { theme: 'arcade', tokens: null }],
  ])('%s', (_, given, expected) => {
    const seen = runPrepaint(given)
    expect(seen).toMatchObject(expected)
    expect(seen.scheme).toBe(seen.mode)
  })
})
