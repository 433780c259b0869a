// The font face choices of the editor: the families carried with the page
// joined with the families installed on this PC, and the note shown when a
// note's face is not among them.
import { useMemo } from 'react'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { FONT_FAMILY_NAME, fontFaces } from '../editor/text_style.js'

export const bundledFontFamilies = Object.freeze([
  'Inter', 'JetBrains Mono', 'Kalam', 'Permanent Marker', 'Antonio', 'Anton', 'Bangers', 'Comic Neue',
  'Nunito', 'Caveat', 'Special Elite', 'Press Start 2P', 'Source Serif 4', 'Fredoka',
])

export const NOT_INSTALLED_NOTE = 'Not installed on this PC; the note uses a fallback font.'
export const NOT_CHECKED_NOTE = 'Font availability has not been checked.'

/** The first family of a CSS font-family value, without its quotes. */
export function fontFamilyName(value) {
  let name = String(value ?? '').split(',')[0].trim()
  if (/^["']/.test(name)) name = name.slice(1)
  if (/["']$/.test(name)) name = name.slice(0, -1)
  return name
}

/** The face choices [{name, value}] from the installed family names, sorted by name. */
export function fontChoices(installed = []) {
  const byKey = new Map()
  for (const name of [...bundledFontFamilies, ...(Array.isArray(installed) ? installed : [])]) {
    if (typeof name !== 'string' || !FONT_FAMILY_NAME.test(name)) continue
    const key = name.toLowerCase()
    // A later form of a name replaces the earlier one but keeps no second entry.
    byKey.delete(key)
    byKey.set(key, name)
  }
  return [...byKey.values()]
    .sort((a, b) => a.localeCompare(b))
    .map((name) => ({ name, value: fontFaces.find((f) => f.name === name)?.value ?? `"${name}", sans-serif` }))
}

/** Why a face may not show as chosen, or null when it is offered (or there is none). */
export function fontAvailabilityNote(face, choices, installedRead) {
  if (!face) return null
  const family = fontFamilyName(face).toLowerCase()
  if (choices.some((c) => c.name.toLowerCase() === family)) return null
  return installedRead ? NOT_INSTALLED_NOTE : NOT_CHECKED_NOTE
}

/** The installed fonts' read and the face choices built from it (the page's own while it loads or failed). */
export function useFontChoices() {
  const { read, refetch } = useQuery(reads.installedFonts(), [])
  const installed = read.status === 'ready' ? read.value : null
  const choices = useMemo(() => fontChoices(installed ?? []), [installed])
  return { choices, read, refetch }
}
