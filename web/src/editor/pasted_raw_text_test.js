// Pasted <xmp> markup: WebKit's escaped hand-over and Blink's markup as
// written end as the same stored body, the literal text.
import { Editor } from '@tiptap/core'
import { afterEach, describe, expect, it } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import { pasteEscapesRawText, unescapeRawText } from './raw_text.js'

let editor
afterEach(() => { editor?.destroy(); editor = null })

// What WebKitGTK's paste hands the page for the same clipboard (seen under Xvfb).
const WEBKIT = '<xmp style="color: rgb(0, 0, 0); font-weight: 400;">&lt;img src=x onerror=alert(1)&gt; &amp;amp; more</xmp>'

function pasted(html, escaped) {
  editor = new Editor({
    extensions: sharedEditorExtensions().map((e) => (e.name === 'pastedRawText' ? e.configure({ escaped }) : e)),
    content: '<p></p>',
    parseOptions: editorParseOptions,
    injectCSS: false,
  })
  editor.view.pasteHTML(html)
  const body = editor.getHTML()
  editor.destroy()
  editor = null
  return body
}

// The test DOM does not read <xmp> as raw text, so Blink's reading of the
// markup as written is spelt out here; the browser tests paste it for real.
const BLINK_BODY = '<p>&lt;img src=x onerror=alert(1)&gt; &amp;amp; more</p>'

describe('pasted raw-text markup', () => {
  it('stores WebKit\'s escaped form as the literal text Blink stores', () => {
    expect(pasted(WEBKIT, true)).toBe(BLINK_BODY)
    expect(pasted(`<p>before</p>${WEBKIT}`, true)).toBe(`<p>before</p>${BLINK_BODY}`)
  })

  it.each([
    ['markup without raw-text elements', '<p>a &amp;lt; b</p>', '<p>a &amp;lt; b</p>'],
    ['two elements, any case', '<XMP>&lt;i&gt;</XMP><xmp class=a>&amp;</xmp >', '<span>&lt;i&gt;</span><span>&amp;</span>'],
    ['a plaintext element to the end', '<p>a</p><plaintext style="x">&lt;b&gt;', '<p>a</p><span>&lt;b&gt;</span>'],
    ['contents holding markup are left to the parser', '<xmp><img src=x></xmp>', '<xmp><img src=x></xmp>'],
    ['a look-alike tag name', '<xmpl>&lt;</xmpl>', '<xmpl>&lt;</xmpl>'],
  ])('%s', (_, html, want) => {
    expect(unescapeRawText(html)).toBe(want)
  })

  it.each([
    ['WebKitGTK', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', true],
    ['Chromium', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36', false],
    ['headless Chromium', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0 Safari/537.36', false],
    ['Firefox', 'Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0', false],
  ])('%s escapes raw text on paste: %s', (_, ua, want) => {
    expect(pasteEscapesRawText(ua)).toBe(want)
  })
})
