// Small text functions the note cards share: comparing tag names, telling a
// long text, the first phone and link of a note, the text copied "for AI",
// opening a link through the shell and writing the clipboard (plain text, or
// rich text where the page's clipboard takes it).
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

/** Whether the page can put rich text on the clipboard (HTML beside its plain form). */
export function hasRichClipboard() {
  return typeof ClipboardItem !== 'undefined' && typeof navigator.clipboard?.write === 'function'
}

/**
 * Writes rich text to the system clipboard: `answer` is a promise of {html,
 * plain}. The write starts at once, while the answer is still on its way,
 * so it runs inside the click that asked for it; it fails with the answer's
 * own error when that fails.
 */
export async function copyRichText(answer) {
  const part = (field, type) => answer.then((a) => new Blob([a[field]], { type }))
  const written = navigator.clipboard.write([new ClipboardItem({
    'text/html': part('html', 'text/html'),
    'text/plain': part('plain', 'text/plain'),
  })])
  await Promise.all([answer, written])
}
