// Bodies drawn from their parsed documents: what each node becomes, what is
// never drawn, and the cache of parsed documents.
import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { cardDocCache, NoteDocView, parseNoteHtml } from './doc_view.jsx'

const HASH = 'a'.repeat(64)
const draw = (html, away) => renderToStaticMarkup(<NoteDocView document={parseNoteHtml(html)} away={away} />)

describe('NoteDocView', () => {
  it.each([
    ['a heading ending in a hard break keeps its empty line', '<h2>Title<br></h2>', '<h2>Title<br/><br/></h2>'],
    ['an empty paragraph keeps its line', '<p></p>', '<p><br/></p>'],
    ['marks nest with the first outermost', '<p><strong><em>x</em></strong></p>', '<p><strong><em>x</em></strong></p>'],
    ['a safe link', '<p><a href="https://a.example/">a</a></p>', '<p><a href="https://a.example/">a</a></p>'],
    ['a script link draws its text only', '<p><a href="javascript:alert(1)">a</a></p>', '<p>a</p>'],
    ['an unknown font and a 100px size draw plain text', '<p><span style="font-family: Comic; font-size: 100px">x</span></p>', '<p>x</p>'],
    ['a known colour class and size', '<p><span class="tc-red" style="font-size: 20px">x</span></p>', '<p><span class="tc-red" style="font-size:20px">x</span></p>'],
    ['a numbered code block with a trailing newline numbers the last line',
      '<pre class="code-numbered"><code>a\n</code></pre>',
      '<pre class="code-numbered"><code><span><span class="code-line-number" aria-hidden="true">1</span>a</span>\n<span><span class="code-line-number" aria-hidden="true">2</span></span></code><br aria-hidden="true"/></pre>'],
    ['a picture from another source draws nothing', '<img src="https://a.example/p.png">', '<p><br/></p>'],
    ['a checklist draws disabled, named boxes', '<ul><li><input type="checkbox" checked> <p>Milk</p></li></ul>',
      '<ul><li data-checked="true"><label><input type="checkbox" disabled="" readOnly="" aria-label="Milk" checked=""/></label><div><p>Milk</p></div></li></ul>'],
  ])('%s', (_name, html, expected) => {
    expect(draw(html)).toBe(expected)
  })

  it('draws a picture whose file is away as a labelled mark', () => {
    expect(draw(`<img src="attachment://${HASH}">`, new Set([HASH]))).toContain('aria-label="Picture on another PC"')
    expect(draw(`<img src="attachment://${HASH}">`)).toContain(`alt="Picture"`)
  })

  it('spans table cells only from 2 to 64', () => {
    const out = draw('<table><tr><td colspan="2"><p>a</p></td><td colspan="65"><p>b</p></td></tr></table>')
    expect(out).toBe('<table><tbody><tr><td colSpan="2"><p>a</p></td><td><p>b</p></td></tr></tbody></table>')
  })

  it.each([
    ['a table without cells', '<table></table>'],
    ['a table with only empty rows', '<table><tbody><tr></tr></tbody></table>'],
  ])('leaves %s out, so an empty body keeps a paragraph to type in', (_, html) => {
    expect(parseNoteHtml(html)).toEqual({ type: 'doc', content: [{ type: 'paragraph', attrs: { textAlign: null } }] })
  })

  it('keeps a table with cells, even empty ones', () => {
    expect(draw('<table><tr><td></td></tr></table>')).toBe("<table><tbody><tr><td><p><br/></p></td></tr></tbody></table>")
  })
})

describe('cardDocCache', () => {
  it('reuses a document for the same HTML, parses other HTML and keeps the newest 300', () => {
    cardDocCache.clear()
    const first = cardDocCache.document('n1', '<p>a</p>')
    expect(cardDocCache.document('n1', '<p>a</p>')).toBe(first)
    expect(cardDocCache.document('n1', '<p>b</p>')).not.toBe(first)
    for (let i = 0; i < 300; i++) cardDocCache.document(`m${i}`, '<p>x</p>')
    expect(cardDocCache.size()).toBe(300)
    const again = cardDocCache.document('n1', '<p>b</p>')
    expect(again.content[0].content[0].text).toBe('b')
  })
})
