// Which links a note may hold: http, https and mailto addresses only, so a
// stored or typed link can never run script or reach the local file system.

const ALLOWED = new Set(['http:', 'https:', 'mailto:'])
// eslint-disable-next-line no-control-regex
const SPACE_OR_CONTROL = /[\s\x00-\x1f\x7f]/
const HAS_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/
const LOOKS_LIKE_ADDRESS = /^[^\s@/]+@[^\s@/]+\.[^\s@/]+$/

/** The href when it is an absolute http, https or mailto URL; else null. */
export function safeLinkHref(href) {
  if (typeof href !== 'string' || href === '' || SPACE_OR_CONTROL.test(href)) return null
  let url
  try { url = new URL(href) } catch { return null }
  return ALLOWED.has(url.protocol) ? href : null
}

/** The link a user typed into the link field, or null when it is not one. */
export function linkFromInput(text) {
  const trimmed = String(text ?? '').trim()
  if (trimmed === '') return null
  let candidate = trimmed
  if (!HAS_SCHEME.test(trimmed)) {
    candidate = (LOOKS_LIKE_ADDRESS.test(trimmed) ? 'mailto:' : 'https://') + trimmed
  }
  let url
  try { url = new URL(candidate) } catch { return null }
  if (!ALLOWED.has(url.protocol)) return null
  if (url.protocol === 'mailto:' ? url.pathname === '' : url.hostname === '') return null
  return safeLinkHref(url.href)
}

const NUMERIC_HOST = /^\d{1,3}(\.\d{1,3}){3}$/

/** Whether typed text may turn into a link by itself. */
export function autolinkAllowed(text) {
  if (/^(https?|mailto):/i.test(text)) return true
  if (/^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(text)) return false
  const at = text.indexOf('@')
  const host = (at >= 0 ? text.slice(at + 1) : text).split(/[/?#:]/)[0]
  return host.includes('.') && !NUMERIC_HOST.test(host)
}
