// Texts cut and measured by the spans the back end reports, which count
// UTF-8 bytes rather than the page's UTF-16 units. Pure functions.

const encoder = new TextEncoder()
const decoder = new TextDecoder()

// eslint-disable-next-line no-control-regex
const ASCII_ONLY = /^[\x00-\x7f]*$/

/** The text's length in UTF-8 bytes. */
export function utf8Length(text) {
  if (ASCII_ONLY.test(text)) return text.length
  return encoder.encode(text).length
}

/**
 * A function that gives the part of `text` a byte span {start, end} covers.
 * Non-ASCII text is encoded once; ASCII text is cut directly.
 */
export function spanText(text) {
  if (ASCII_ONLY.test(text)) return ({ start, end }) => text.slice(start, end)
  const bytes = encoder.encode(text)
  return ({ start, end }) => decoder.decode(bytes.subarray(start, end))
}

/**
 * Cuts a text into text parts {kind 'text', text} and span parts
 * {kind 'span', index, reveal}. Overlapping, empty and out-of-range spans
 * are skipped; kept spans are numbered from 0 in order.
 */
export function splitBySpans(text, spans) {
  const cut = spanText(text)
  const length = utf8Length(text)
  const sorted = [...spans].sort((a, b) => a.start - b.start)
  const parts = []
  let cursor = 0
  let index = 0
  for (const span of sorted) {
    if (span.start < cursor || span.end <= span.start || span.end > length) continue
    if (span.start > cursor) parts.push({ kind: 'text', text: cut({ start: cursor, end: span.start }) })
    const kept = { start: span.start, end: span.end }
    parts.push({ kind: 'span', index: index++, reveal: () => cut(kept) })
    cursor = span.end
  }
  if (cursor < length) parts.push({ kind: 'text', text: cut({ start: cursor, end: length }) })
  return parts
}
