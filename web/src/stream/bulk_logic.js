// What each bulk action sends, worked out from the selected rows. Pure.

/** Every selected row pinned (and at least one selected). */
export const allPinned = (rows) => rows.length > 0 && rows.every((r) => r.pinned)

/** The colour every selected row shares, else null. */
/** The colour every row has (null: none), or undefined when the rows' colours differ. */
export const sharedColor = (rows) => (rows.every((r) => r.color === rows[0]?.color) ? rows[0]?.color ?? null : undefined)

/** The ids a pin press changes and the state it sets. */
export function pinChange(rows) {
  const pinned = !allPinned(rows)
  return { pinned, ids: rows.filter((r) => r.pinned !== pinned).map((r) => r.id) }
}

/** The ids whose colour differs from `color`. */
export const colorTargets = (rows, color) => rows.filter((r) => (r.color ?? null) !== (color ?? null)).map((r) => r.id)

/** The tag field's text split at commas, trimmed, without empties or repeats (compared in lower case). */
export function splitTagNames(text) {
  const seen = new Set()
  const out = []
  for (const piece of text.split(',')) {
    const name = piece.trim()
    const key = name.toLowerCase()
    if (name === '' || seen.has(key)) continue
    seen.add(key)
    out.push(name)
  }
  return out
}

/** Picked colours grouped into one id list per colour, in order of first pick. */
export function groupByColor(picks) {
  const groups = new Map()
  for (const [id, color] of Object.entries(picks)) {
    if (!groups.has(color)) groups.set(color, [])
    groups.get(color).push(id)
  }
  return [...groups.entries()].map(([color, ids]) => ({ color, ids }))
}
