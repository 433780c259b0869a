// The editor set as the schema of a note body: what stored HTML keeps and
// what it drops, and the commands that reshape blocks.
import { Editor } from '@tiptap/core'
import { afterEach, describe, expect, it } from 'vitest'
import { isBlankDoc } from './body_limit.js'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'

let editor
afterEach(() => { editor?.destroy(); editor = null })

function load(html) {
  editor = new Editor({
    extensions: sharedEditorExtensions(),
    content: html,
    parseOptions: editorParseOptions,
    injectCSS: false,
  })
  return editor
}

// The test DOM re-writes a style attribute with a closing semicolon when a
// node moves between documents; browsers keep the text as written.
const htmlOf = (e) => e.getHTML().replace(/;"/g, '"')
const roundTrip = (html) => htmlOf(load(html))

describe('stored bodies', () => {
  it.each([
    ['a centred heading', '<h2 style="text-align: center">Hi</h2>', '<h2 style="text-align: center">Hi</h2>'],
    ['a level-4 heading as a paragraph', '<h4>Hi</h4>', '<p>Hi</p>'],
    ['a checklist', '<ul><li><input type="checkbox" checked=""> <p>Milk</p></li><li><input type="checkbox"> <p>Eggs</p></li></ul>',
      '<ul><li><input type="checkbox" checked=""> <p>Milk</p></li><li><input type="checkbox"> <p>Eggs</p></li></ul>'],
    ['a checklist of bare text', '<ul><li><input type="checkbox">Milk</li></ul>', '<ul><li><input type="checkbox"> <p>Milk</p></li></ul>'],
    ['a bullet list with a style', '<ul class="list-dash"><li><p>a</p></li></ul>', '<ul class="list-dash"><li><p>a</p></li></ul>'],
    ['a bullet list with a numbered style', '<ul class="list-roman"><li><p>a</p></li></ul>', '<ul><li><p>a</p></li></ul>'],
    ['an ordered list with start and type', '<ol start="3" type="a" class="list-upper"><li><p>a</p></li></ol>',
      '<ol class="list-upper"><li><p>a</p></li></ol>'],
    ['a code block with a language and numbers', '<pre class="code-numbered"><code class="language-js">x\ny</code></pre>',
      '<pre class="code-numbered"><code>x\ny</code></pre>'],
    ['a javascript link', '<p><a href="javascript:alert(1)">x</a></p>', '<p>x</p>'],
    ['an https link with extras', '<p><a href="https://a.example/" target="_blank" class="x">x</a></p>',
      '<p><a href="https://a.example/">x</a></p>'],
    ['a picture by hash', `<img src="attachment://${'a'.repeat(64)}" alt="x">`, `<img src="attachment://${'a'.repeat(64)}">`],
    ['a picture from the web', '<p>a</p><img src="https://a.example/x.png">', '<p>a</p>'],
    ['a span with size and colour declarations', '<p><span style="font-size: 12px; color: red">x</span></p>', '<p>x</p>'],
    ['a span with only a size', '<p><span style="font-size: 12px">x</span></p>', '<p><span style="font-size: 12px">x</span></p>'],
    ['a span of 100 pixels', '<p><span style="font-size: 100px">x</span></p>', '<p>x</p>'],
    ['red text inside a 20-pixel span', '<p><span style="font-size: 20px"><span class="tc-red">x</span></span></p>',
      '<p><span class="tc-red" style="font-size: 20px">x</span></p>'],
    ['a face, a highlight and a case', '<p><span class="hl-pink" style="font-family: Georgia, serif; text-transform: uppercase">x</span></p>',
      '<p><span class="hl-pink" style="font-family: Georgia, serif; text-transform: uppercase">x</span></p>'],
    ['a font family with a bad character', '<p><span style="font-family: a{b}">x</span></p>', '<p>x</p>'],
    ['a table with bad spans', '<table><tr><td colspan="65">a</td><td rowspan="2x">b</td></tr></table>',
      '<table><tbody><tr><td><p>a</p></td><td><p>b</p></td></tr></tbody></table>'],
    ['a table with a good span', '<table><tr><th colspan="2">a</th></tr><tr><td>b</td><td>c</td></tr></table>',
      '<table><tbody><tr><th colspan="2"><p>a</p></th></tr><tr><td><p>b</p></td><td><p>c</p></td></tr></tbody></table>'],
  ])('%s', (_, html, expected) => {
    expect(roundTrip(html)).toBe(expected)
  })
})

describe('block commands', () => {
  it('turns a centred level-2 heading into a centred paragraph with Ctrl+Alt+2 logic', () => {
    load('<h2 style="text-align: center">Title</h2>')
    editor.commands.setTextSelection(3)
    editor.commands.setBlockStyle(0)
    expect(htmlOf(editor)).toBe('<p style="text-align: center">Title</p>')
    editor.commands.setBlockStyle(3)
    expect(htmlOf(editor)).toBe('<h3 style="text-align: center">Title</h3>')
  })

  it.each([
    ['"---" at the end', '<p>---</p>', 4, true, '<hr><p></p>'],
    ['"--- " with a space', '<p>--- </p>', 5, false, '<p>--- </p>'],
    ['"---" mid-paragraph', '<p>---</p>', 2, false, '<p>---</p>'],
  ])('dashesToRule: %s', (_, html, at, applies, expected) => {
    load(html)
    editor.commands.setTextSelection(at)
    expect(editor.commands.dashesToRule()).toBe(applies)
    expect(editor.getHTML()).toBe(expected)
    if (applies) expect(editor.state.selection.$from.parent.type.name).toBe('paragraph')
  })

  it('appends a line after a table inserted last, and undo adds none', () => {
    load('<p>a</p>')
    editor.commands.setTextSelection(2)
    expect(editor.commands.insertTable()).toBe(true)
    expect(editor.state.doc.lastChild.type.name).toBe('paragraph')
    expect(editor.state.selection.$from.parent.type.name).toBe('paragraph')
    expect(editor.state.selection.$from.node(-1).type.name).toBe('tableHeader')
    const before = editor.state.doc.childCount
    editor.commands.undo()
    expect(editor.state.doc.childCount).toBeLessThan(before)
    expect(editor.getHTML()).toBe('<p>a</p>')
  })

  it('sentence-cases a block, leaving inline code alone', () => {
    load('<p>hello. WORLD! is it? <code>KeepMe</code> ok</p>')
    editor.commands.setTextSelection(2)
    expect(editor.commands.sentenceCase()).toBe(true)
    expect(editor.getHTML()).toBe('<p>Hello. World! Is it? <code>KeepMe</code> ok</p>')
  })
})

describe('blank notes', () => {
  it.each([
    ['an empty paragraph', '<p></p>', true],
    ['spaces and line breaks', '<p>  </p><p> <br> </p>', true],
    ['empty list items', '<ul><li><p> </p></li></ul><blockquote><p></p></blockquote>', true],
    ['text deep in a list after blank blocks', '<p> </p><ul><li><p> </p></li><li><p>x</p></li></ul>', false],
    ['a divider', '<p></p><hr>', false],
    ['a table of empty cells', '<table><tr><td></td></tr></table>', true],
    ['text at the end of a long note', `${'<p> </p>'.repeat(50)}<p>end</p>`, false],
  ])('%s', (_name, html, blank) => {
    expect(isBlankDoc(load(html).state.doc)).toBe(blank)
  })
})
