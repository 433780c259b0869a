// Small text functions the note cards share: comparing tag names, telling a
// long text, the first phone and link of a note, the text copied "for AI",
// opening a link through the shell and writing the clipboard.
import { spanText } from '../editor/byte_spans.js'
import { linkFromInput, safeLinkHref } from '../editor/links.js'
import { shortTitle } from '../notices/short_titles.js'
import { openerOpenUrl } from '../shell/commands.js'

export const LONG_TEXT_CHARS = 400

/** Kinds a card's kind menu offers, in order. */
export const OFFERED_KINDS = Object.freeze(['note', 'link', 'todo', 'secret', 'part', 'phone', 'color', 'code', 'prompt', 'long'])

/** The offered kinds, with the note's own kind added at the end when it is none of them. */
export function kindsFor(kind) {
  return kind && !OFFERED_KINDS.includes(kind) ? [...OFFERED_KINDS, kind] : [...OFFERED_KINDS]
}

/** A tag name for comparing: ASCII capitals made lower case, nothing else changed. */
export function tagKey(name) {
  return String(name).replace(/[A-Z]+/g, (run) => run.toLowerCase())
}

/** At least 400 characters, a surrogate pair counting as one. */
export function isLongText(text) {
  const s = String(text ?? '')
  if (s.length < LONG_TEXT_CHARS) return false
  let count = 0
  for (const _ of s) if (++count >= LONG_TEXT_CHARS) return true
  return false
}

function firstSpanText(note, field) {
  const plain = note?.body?.plainText
  const span = note?.hints?.[field]?.[0]
  if (typeof plain !== 'string' || !span) return null
  return spanText(plain)(span)
}

export function firstPhone(note) {
  return firstSpanText(note, 'phones')
}

export function firstUrl(note) {
  const text = firstSpanText(note, 'urls')
  return text == null ? null : linkFromInput(text)
}

export function copyForAiText(text, stackName) {
  return `From my Quillory stack "${stackName}", the note "${shortTitle(text, 60)}":\n\n${text}`
}

export const NOT_AN_ADDRESS = Object.freeze({
  code: 'invalid_input', message: 'That\'s not a web or email address.', path: null,
})

/** Opens a web or mail address with the shell's opener; refuses anything else. */
export async function openUrl(text) {
  const href = safeLinkHref(text)
  if (href == null) throw NOT_AN_ADDRESS
  await openerOpenUrl({ url: new URL(href).href })
}

/** Writes plain text to the system clipboard. */
export async function copyText(text) {
  await navigator.clipboard.writeText(text)
}

/** Writes rich text (HTML, with its plain form for apps that take only text) to the system clipboard. */
export async function copyRichText(html, plain) {
  if (typeof ClipboardItem === 'undefined' || !navigator.clipboard.write) {
    await copyText(plain)
    return
  }
  await navigator.clipboard.write([new ClipboardItem({
    'text/html': new Blob([html], { type: 'text/html' }),
    'text/plain': new Blob([plain], { type: 'text/plain' }),
  })])
}
