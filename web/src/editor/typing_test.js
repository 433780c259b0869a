// Typing rules as the view sees typed text: markdown marks that leave
// arithmetic alone, smart typography that keeps out of code and addresses.
import { Editor } from '@tiptap/core'
import { TextSelection } from '@tiptap/pm/state'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import { addressBeingTyped, defaultTextStyle, smartTypingAllowed } from './typing.js'

let editor
afterEach(() => { editor?.destroy(); editor = null })

function typed(startHtml, text, { smart = true } = {}) {
  const element = document.createElement('div')
  document.body.append(element)
  editor = new Editor({ element, extensions: sharedEditorExtensions(), content: startHtml, parseOptions: editorParseOptions, injectCSS: false })
  editor.storage.typingPreferences.smartTypography = smart
  editor.commands.focus('end')
  for (const ch of text) {
    const { from, to } = editor.state.selection
    const handled = editor.view.someProp('handleTextInput', (f) => f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)))
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to))
  }
  return editor.getHTML()
}

describe('typing rules', () => {
  it.each([
    ['bold stars', '<p></p>', 'a **bold** b', '<p>a <strong>bold</strong> b</p>'],
    ['italic underscores', '<p></p>', '_it_', '<p><em>it</em></p>'],
    ['a product stays plain', '<p></p>', '2 * 3 * 4', '<p>2 * 3 * 4</p>'],
    ['a lone star stays', '<p></p>', 'a * b', '<p>a * b</p>'],
    ['a heading', '<p></p>', '### Three', '<h3>Three</h3>'],
    ['a quote', '<p></p>', '> said', '<blockquote><p>said</p></blockquote>'],
    ['a ticked checklist item', '<p></p>', '[x] done', '<ul><li><input type="checkbox" checked=""> <p>done</p></li></ul>'],
    ['an open checklist item', '<p></p>', '  [] to do', '<ul><li><input type="checkbox"> <p>to do</p></li></ul>'],
    ['an open checklist item from a parenthesis', '<p></p>', '[(] to do', '<ul><li><input type="checkbox"> <p>to do</p></li></ul>'],
    ['a bar in brackets stays text', '<p></p>', '[|] a', '<p>[|] a</p>'],
    ['a new numbered list below a list', '<ol><li><p>a</p></li></ol><p></p>', '1. b', '<ol><li><p>a</p></li></ol><ol><li><p>b</p></li></ol>'],
    ['smart quotes and apostrophes', '<p></p>', 'don\'t ("x") \'y\'', '<p>don’t (“x”) ‘y’</p>'],
    ['dashes and ellipsis', '<p></p>', 'a -- b...', '<p>a — b…</p>'],
    ['nothing after an address', '<p></p>', 'https://a.example/x...', '<p>https://a.example/x...</p>'],
    ['nothing inside inline code', '<p><code>x</code></p>', '"', '<p><code>x"</code></p>'],
  ])('%s', (_, start, text, expected) => {
    expect(typed(start, text)).toBe(expected)
  })

  it('leaves quotes straight when smart typography is off', () => {
    expect(typed('<p></p>', '"a"', { smart: false })).toBe('<p>"a"</p>')
  })
})

describe('an address being typed', () => {
  // The whole-text pattern the test stands for: a start, then no white space up to the caret.
  const WHOLE = /(?:https?:\/\/|www\.|\S@|[A-Za-z]:[\\/]|\\\\)\S*$/i
  const bare = () => {
    editor = new Editor({ element: document.createElement('div'), extensions: sharedEditorExtensions(), injectCSS: false })
    return editor
  }

  it('answers as the pattern over the whole text before the caret, hard breaks and long runs included', () => {
    const { schema } = bare()
    const pieces = ['a', 'b', 'C', ':', '/', '\\', '@', '.', 'w', 'www.', 'http://', 'HTTPS://', ' ', '\u00a0', '\t', ',', 'x'.repeat(70), '<br>']
    let seed = 7
    const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
    for (let round = 0; round < 400; round++) {
      const nodes = []
      let text = ''
      for (let k = random(40); k > 0; k--) {
        const piece = pieces[random(pieces.length)]
        if (piece === '<br>') { nodes.push(schema.nodes.hardBreak.create()); text += '\ufffc' } else { nodes.push(schema.text(piece)); text += piece }
      }
      const block = schema.nodes.paragraph.create(null, nodes)
      for (const offset of [block.content.size, random(block.content.size + 1)]) {
        expect([text.slice(0, offset), addressBeingTyped(block, offset)])
          .toEqual([text.slice(0, offset), WHOLE.test(text.slice(0, offset))])
      }
    }
  })

  // A paragraph of 10,000 comma-joined addresses: a quote typed at its end reads a few characters, not the paragraph.
  it('reads only the text near the caret in a long paragraph of addresses', () => {
    const { schema } = bare()
    editor.storage.typingPreferences.smartTypography = true
    const long = Array.from({ length: 10000 }, (_, i) => `person${i}@example.com`).join(',')
    for (const [text, allowed] of [[long, false], [`${long}, and then`, true]]) {
      const doc = schema.nodes.doc.create(null, [schema.nodes.paragraph.create(null, [schema.text(text)])])
      const state = editor.state.apply(editor.state.tr.replaceWith(0, editor.state.doc.content.size, doc.content))
      const read = vi.spyOn(Object.getPrototypeOf(doc.firstChild), 'textBetween')
      try {
        expect(smartTypingAllowed(editor, state, state.doc.content.size - 1)).toBe(allowed)
        expect(read.mock.results.reduce((n, r) => n + r.value.length, 0)).toBeLessThan(300)
      } finally {
        read.mockRestore()
      }
    }
  })
})

describe('formatting chosen in an empty capture box', () => {
  // A capture editor with a default face and size, as the preferences leave it.
  function captureEditor() {
    const element = document.createElement('div')
    document.body.append(element)
    editor = new Editor({ element, extensions: sharedEditorExtensions(), injectCSS: false })
    const prefs = Object.assign(editor.storage.typingPreferences, { capture: true, fontFace: 'Georgia, serif', fontSize: 18 })
    editor.view.dispatch(editor.state.tr.setStoredMarks([defaultTextStyle(editor.schema, prefs)]).setMeta('addToHistory', false))
    return editor
  }
  const clickIn = () => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1)))
  const type = (text) => editor.view.dispatch(editor.state.tr.insertText(text))

  it.each([
    ['Bold', (e) => e.commands.toggleBold(), '<p><span style="font-family: Georgia, serif; font-size: 18px;"><strong>a</strong></span></p>'],
    ['a text colour', (e) => e.commands.setTextColor('red'), '<p><span class="tc-red" style="font-family: Georgia, serif; font-size: 18px;">a</span></p>'],
    ['a size', (e) => e.commands.setTextSize('20px'), '<p><span style="font-family: Georgia, serif; font-size: 20px;">a</span></p>'],
  ])('keeps %s through a click into the box, and an emptied box starts from the defaults again', (_, choose, expected) => {
    captureEditor()
    choose(editor)
    clickIn()
    type('a')
    expect(editor.getHTML()).toBe(expected)
    editor.commands.clearContent(true)
    type('b')
    expect(editor.getHTML()).toBe('<p><span style="font-family: Georgia, serif; font-size: 18px;">b</span></p>')
  })
})
