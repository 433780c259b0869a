// What a card's foot offers for the hints detection found: open a link,
// track a parcel, write a mail, search a map or a part number, show a path,
// copy a number or a colour. Pure functions over the note.
import { spanText } from '../editor/byte_spans.js'
import { linkFromInput } from '../editor/links.js'

const CARRIERS = Object.freeze({
  ups: { name: 'UPS', url: (n) => `https://www.ups.com/track?loc=en_US&tracknum=${encodeURIComponent(n)}` },
  fedEx: { name: 'FedEx', url: (n) => `https://www.fedex.com/fedextrack/?trknbr=${encodeURIComponent(n)}` },
  usps: { name: 'USPS', url: (n) => `https://tools.usps.com/go/TrackConfirmAction?tLabels=${encodeURIComponent(n)}` },
})

const TRACKING_NUMBER = /^[A-Za-z0-9]{10,34}$/
const MAIL_ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/
const SHORT_OR_LONG_HEX = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/
const MAX_COLOR_ACTIONS = 6
const MAX_TRACKING = 3

/** A colour code a copy button shows a swatch of. */
export const isSwatchColor = (text) => SHORT_OR_LONG_HEX.test(text)

/** The foot actions {label, value, type: open | copy | path} of a note, in order. */
export function noteFootActions(note) {
  if (!note?.body) return []
  const hints = note.hints ?? {}
  const cut = spanText(note.body.plainText ?? '')
  const out = []
  const first = (list) => (Array.isArray(list) && list.length > 0 ? cut(list[0]) : null)

  if (note.kind !== 'link') {
    const url = first(hints.urls)
    const address = url == null ? null : linkFromInput(url)
    if (address) out.push({ label: 'Open link', value: address, type: 'open' })
  }
  for (const t of (hints.tracking ?? []).slice(0, MAX_TRACKING)) {
    const carrier = CARRIERS[t.carrier]
    const number = cut(t.span).replace(/\s+/g, '')
    if (carrier && TRACKING_NUMBER.test(number)) {
      out.push({ label: `Track with ${carrier.name}`, value: carrier.url(number), type: 'open' })
    }
  }
  const mail = first(hints.emails)
  if (mail != null && MAIL_ADDRESS.test(mail)) {
    out.push({ label: 'Copy email', value: mail, type: 'copy' })
    out.push({ label: 'Open mail', value: `mailto:${encodeURIComponent(mail)}`, type: 'open' })
  }
  const street = first(hints.addresses)
  if (street != null) {
    out.push({
      label: 'Looks like an address · Maps',
      value: `https://www.google.com/maps/search/?api=1&query=${encodeURIComponent(street)}`,
      type: 'open',
    })
  }
  const filePath = first(hints.paths)
  if (filePath != null) out.push({ label: 'Open in file manager', value: filePath, type: 'path' })
  if (hints.part) {
    out.push({ label: 'Search part', value: `https://www.google.com/search?q=${encodeURIComponent(cut(hints.part))}`, type: 'open' })
  }
  if (note.kind !== 'phone') {
    const phone = first(hints.phones)
    if (phone != null) out.push({ label: 'Copy number', value: phone, type: 'copy' })
  }
  const colours = [...new Set((hints.colors ?? []).map((s) => cut(s)))].slice(0, MAX_COLOR_ACTIONS)
  for (const colour of colours) {
    if (isSwatchColor(colour)) out.push({ label: `Copy ${colour}`, value: colour, type: 'copy' })
  }
  return out
}

/** The address and domain a link note's preview shows, from its first URL hint; null when it does not parse. */
export function linkPreviewTarget(note) {
  const span = note?.hints?.urls?.[0]
  if (!span || !note.body) return null
  const text = spanText(note.body.plainText ?? '')(span).trim()
  const address = /^[A-Za-z][A-Za-z0-9+.-]*:/.test(text) ? text : `https://${text}`
  let url
  try { url = new URL(address) } catch { return null }
  return { address, domain: url.hostname.replace(/^www\./, '') }
}
