// Claude's selection: page ranges in drawn cards mapped to document
// positions, and the markers put into the note's HTML.
import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, describe, expect, it } from 'vitest'
import { NoteDocView, parseNoteHtml } from '../card/doc_view.jsx'
import { markedSelection, pageSelection, topLevelSpans } from './claude_selection.js'

const S = '\uFDD0'
const E = '\uFDD1'

// A stream list holding one drawn card per {id, html}.
function drawList(cards) {
  const list = document.createElement('div')
  list.innerHTML = cards.map(({ id, html }) => `<article class="card" data-id="${id}"><div class="card-body">${
    renderToStaticMarkup(<NoteDocView document={parseNoteHtml(html)} />)}</div></article>`).join('')
  document.body.append(list)
  return list
}

// The n-th text node (in document order) under `root` whose text is `text`.
function textNode(root, text, n = 0) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT)
  const found = []
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.data === text) found.push(node)
  return found[n]
}

const selectionOf = (range) => ({ rangeCount: 1, isCollapsed: range.collapsed, getRangeAt: () => range })
function rangeOf([sc, so], [ec, eo]) {
  const range = document.createRange()
  range.setStart(sc, so)
  range.setEnd(ec, eo)
  return range
}

function ask(cards, start, end) {
  const list = drawList(cards)
  const documents = Object.fromEntries(cards.map(({ id, html }) => [id, { html, document: parseNoteHtml(html) }]))
  const range = rangeOf(start(list), end(list))
  return pageSelection(selectionOf(range), list, (id) => documents[id] ?? null, null)
}

afterEach(() => { document.body.innerHTML = '' })

describe('the selection in a drawn card', () => {
  it.each([
    ['inside one paragraph', '<p>Hello world</p>',
      (l) => [textNode(l, 'Hello world'), 6], (l) => [textNode(l, 'Hello world'), 11], `<p>Hello ${S}world${E}</p>`],
    ['across paragraphs, each marker taking the marks of its text', '<p>One <strong>two</strong></p><p>three</p>',
      (l) => [textNode(l, 'two'), 1], (l) => [textNode(l, 'three'), 2], `<p>One <strong>t${S}wo</strong></p><p>th${E}ree</p>`],
    ['from before the first block, between elements', '<p>ab</p><p>cd</p>',
      (l) => [l.querySelector('.card-body'), 0], (l) => [textNode(l, 'cd'), 1], `<p>${S}ab</p><p>c${E}d</p>`],
    ['after a hard break, which counts as one', '<p>ab<br>cd</p>',
      (l) => [textNode(l, 'cd'), 0], (l) => [textNode(l, 'cd'), 2], `<p>ab<br>${S}cd${E}</p>`],
  ])('%s', (_name, html, start, end, expected) => {
    expect(ask([{ id: 'n1', html }], start, end)).toEqual({ noteId: 'n1', html: expected })
  })

  it('counts the code, not the line numbers', () => {
    const html = '<pre class="code-numbered"><code>ab\ncd</code></pre>'
    const answer = ask([{ id: 'n1', html }], (l) => [textNode(l, 'cd'), 0], (l) => [textNode(l, 'cd'), 2])
    expect(answer.html).toContain(`ab\n${S}cd${E}`)
    expect(answer.html).not.toMatch(/[12]\n/)
  })

  it.each([
    ['a range from one card into another',
      [{ id: 'n1', html: '<p>first</p>' }, { id: 'n2', html: '<p>second</p>' }],
      (l) => [textNode(l, 'first'), 1], (l) => [textNode(l, 'second'), 2]],
    ['a note whose HTML already holds a marker',
      [{ id: 'n1', html: `<p>odd ${S} text</p>` }],
      (l) => [l.querySelector('p').firstChild, 0], (l) => [l.querySelector('p').firstChild, 3]],
    ['a range over empty lines only',
      [{ id: 'n1', html: '<p>a</p><p></p><p></p><p>b</p>' }],
      (l) => [l.querySelectorAll('p')[1], 0], (l) => [l.querySelectorAll('p')[2], 1]],
  ])('answers none for %s', (_name, cards, start, end) => {
    expect(ask(cards, start, end)).toBeNull()
  })

  it('answers none for a card being edited or outside the list', () => {
    const html = '<p>Hello</p>'
    const list = drawList([{ id: 'n1', html }])
    const text = textNode(list, 'Hello')
    const selection = selectionOf(rangeOf([text, 0], [text, 3]))
    const docs = () => ({ html, document: parseNoteHtml(html) })
    expect(pageSelection(selection, list, docs, 'n1')).toBeNull()
    expect(pageSelection(selection, document.createElement('div'), docs, null)).toBeNull()
    expect(pageSelection(selection, list, docs, null)).toEqual({ noteId: 'n1', html: `<p>${S}Hel${E}lo</p>` })
  })
})

describe('marking a drawn note', () => {
  it.each([
    ['the blocks the markers leave alone keep their stored markup', '<p>ab</p><p title="kept"><strong>c</strong>d</p>',
      (l) => [textNode(l, 'ab'), 0], (l) => [textNode(l, 'ab'), 1], `<p>${S}a${E}b</p><p title="kept"><strong>c</strong>d</p>`],
    ['markers in two top-level blocks, one inside a list', '<ul><li><p>one</p></li><li><p>two</p></li></ul><p>three</p>',
      (l) => [textNode(l, 'two'), 1], (l) => [textNode(l, 'three'), 3], `<ul><li><p>one</p></li><li><p>t${S}wo</p></li></ul><p>thr${E}ee</p>`],
    ['stored blocks that do not line up with the document are all drawn anew', 'loose<p>x</p>',
      (l) => [textNode(l, 'loose'), 0], (l) => [textNode(l, 'loose'), 2], `<p>${S}lo${E}ose</p><p>x</p>`],
  ])('%s', (_name, html, start, end, expected) => {
    expect(ask([{ id: 'n1', html }], start, end)).toEqual({ noteId: 'n1', html: expected })
  })
})

describe('top-level elements of stored HTML', () => {
  it.each([
    ['blocks, a void element and a comment', '<p>a<br>b</p><hr><!-- x --><ul><li><p>c</p></li></ul>', [['P', 0, 13], ['HR', 13, 17], ['UL', 27, 53]]],
    ['a quoted ">" inside a tag', '<p><a href="x>y">l</a></p>', [['P', 0, 26]]],
    ['text outside any element', 'loose<p>x</p>', null],
    ['an element left open', '<p>x', null],
  ])('%s', (_name, html, spans) => {
    expect(topLevelSpans(html)?.map((t) => [t.tag, t.start, t.end]) ?? null).toEqual(spans)
  })
})

describe('the selection in the editor', () => {
  it('marks document positions and refuses an empty or marked note', () => {
    const doc = parseNoteHtml('<p>Hello world</p>')
    expect(markedSelection('n1', doc, 7, 12)).toEqual({ noteId: 'n1', html: `<p>Hello ${S}world${E}</p>` })
    expect(markedSelection('n1', parseNoteHtml('<p></p>'), 1, 1)).toBeNull()
    expect(markedSelection('n1', parseNoteHtml(`<p>a${E}bc</p>`), 1, 3)).toBeNull()
  })
})
