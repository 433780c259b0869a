// The editor's pure text functions: byte spans, links, the body limit,
// font sizes and list styles.
import { describe, expect, it } from 'vitest'
import { bodyTooLarge } from './body_limit.js'
import { spanText, splitBySpans, utf8Length } from './byte_spans.js'
import { autolinkAllowed, linkFromInput, safeLinkHref } from './links.js'
import { listStyleOf } from './list_styles.js'
import { wantsSmartPaste } from './smart_paste.js'
import { checkFontFamily, parseFontSize, parseTextStyleCss } from './text_style.js'

describe('byte spans', () => {
  it('measures UTF-8 bytes', () => {
    expect(utf8Length('abc')).toBe(3)
    expect(utf8Length('é€😀')).toBe(2 + 3 + 4)
  })

  it('cuts by bytes, not characters', () => {
    expect(spanText('éab')({ start: 0, end: 2 })).toBe('é')
    expect(spanText('abc')({ start: 1, end: 3 })).toBe('bc')
  })

  it('skips overlapping, empty and out-of-range spans', () => {
    const parts = splitBySpans('abc', [{ start: 1, end: 2 }, { start: 1, end: 3 }, { start: 2, end: 2 }, { start: 2, end: 9 }])
    expect(parts.map((p) => (p.kind === 'text' ? p.text : `[${p.index}:${p.reveal()}]`))).toEqual(['a', '[0:b]', 'c'])
  })

  it('numbers kept spans in order and keeps the tail', () => {
    const parts = splitBySpans('pin 1234 and €99 left', [{ start: 16, end: 18 }, { start: 4, end: 8 }])
    expect(parts.map((p) => (p.kind === 'text' ? p.text : `[${p.index}:${p.reveal()}]`)))
      .toEqual(['pin ', '[0:1234]', ' and €', '[1:99]', ' left'])
  })
})

describe('links', () => {
  it.each([
    ['https://a.example/x', 'https://a.example/x'],
    ['mailto:me@a.example', 'mailto:me@a.example'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['https://a.example/ x', null],
    ['/relative', null],
    ['', null],
  ])('safeLinkHref(%j)', (href, expected) => expect(safeLinkHref(href)).toBe(expected))

  it.each([
    ['a.example', 'https://a.example/'],
    ['  me@a.example ', 'mailto:me@a.example'],
    ['http://a.example/p?q=1', 'http://a.example/p?q=1'],
    ['a b.example', null],
    ['javascript:alert(1)', null],
    ['JavaScript:void(0)', null],
    ['mailto:', null],
    ['', null],
  ])('linkFromInput(%j)', (text, expected) => expect(linkFromInput(text)).toBe(expected))

  it.each([
    ['https://x', true], ['mailto:a@b', true], ['a.example', true], ['me@a.example', true],
    ['192.168.0.1', false], ['localhost', false], ['ftp://a.example', false],
  ])('autolink of %j: %s', (text, expected) => expect(autolinkAllowed(text)).toBe(expected))
})

describe('bodyTooLarge', () => {
  it.each([
    ['short text', 'x'.repeat(100), false],
    ['349,525 three-byte characters', '€'.repeat(349525), false],
    ['349,526 three-byte characters', '€'.repeat(349526), true],
    ['1,048,576 ASCII characters', 'a'.repeat(1048576), false],
    ['1,048,577 ASCII characters', 'a'.repeat(1048577), true],
  ])('%s', (_, html, expected) => expect(bodyTooLarge(html)).toBe(expected))
})

describe('smart paste choice', () => {
  it.each([
    ['one line of text', 'hello there', false],
    ['one line starting with a brace', '  {"a":1}', true],
    ['one line starting with a bracket', '[1,2]', true],
    ['two lines', 'a\nb', true],
    ['empty', '', false],
  ])('%s', (_, text, expected) => expect(wantsSmartPaste(text)).toBe(expected))
})

describe('text style parsing', () => {
  it.each([
    ['12px', 12], [' 96px ', 96], ['5px', null], ['97px', null], ['100px', null], ['12pt', null], ['1.5px', null],
  ])('parseFontSize(%j)', (text, expected) => expect(parseFontSize(text)).toBe(expected))

  it.each([
    ['Inter, sans-serif', 'Inter, sans-serif'],
    ['  "JetBrains Mono", monospace ', '"JetBrains Mono", monospace'],
    ['My Font, serif', 'My Font, serif'],
    ['明朝, "Noto Sans Arabic ٣", serif', '明朝, "Noto Sans Arabic ٣", serif'],
    ['Шрифт', 'Шрифт'],
    ['明朝;x', null],
    ['a;b', null],
    ['x'.repeat(129), null],
    ['url(x)', null],
  ])('checkFontFamily(%j)', (value, expected) => expect(checkFontFamily(value)).toBe(expected))

  it('keeps nothing when any declaration is outside the allowed four', () => {
    expect(parseTextStyleCss('font-size: 12px; color: red')).toEqual({ fontFamily: null, fontSize: null, textCase: null })
    expect(parseTextStyleCss('font-family: "A;B", serif; font-variant: small-caps'))
      .toEqual({ fontFamily: null, fontSize: null, textCase: 'smallCaps' })
    expect(parseTextStyleCss('text-transform: capitalize').textCase).toBe(null)
  })
})

describe('list styles', () => {
  it.each([
    ['list-dash', false, 'list-dash'], ['list-dash', true, null], ['list-roman', true, 'list-roman'],
    ['list-roman x', true, null], [null, false, null],
  ])('listStyleOf(%j, numbered %s)', (value, numbered, expected) => expect(listStyleOf(value, numbered)).toBe(expected))
})
