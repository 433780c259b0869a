// Select mode's selection: which notes of the shown stack are ticked, and the
// anchor a shift-click extends from. Pure functions over the stream rows.

export const NO_SELECTION = null

/** A fresh, empty selection for a stack. */
export function startSelection(stackId) {
  return { stackId, ids: new Set(), anchor: null }
}

/**
 * The selection after a click on `noteId`: with shift and an anchor still in
 * the rows, every row from the anchor to the note is added; otherwise the
 * note is toggled. The note becomes the anchor.
 */
export function selectNote(selection, rows, noteId, shift) {
  const ids = new Set(selection.ids)
  const from = shift && selection.anchor != null ? rows.findIndex((r) => r.id === selection.anchor) : -1
  const to = rows.findIndex((r) => r.id === noteId)
  if (from >= 0 && to >= 0) {
    const [a, b] = from <= to ? [from, to] : [to, from]
    for (let i = a; i <= b; i++) ids.add(rows[i].id)
  } else if (ids.has(noteId)) {
    ids.delete(noteId)
  } else {
    ids.add(noteId)
  }
  return { ...selection, ids, anchor: noteId }
}

/** Drops ids that are no longer among the rows; the same object when none went. */
export function keepShown(selection, rows) {
  if (!selection || selection.ids.size === 0) return selection
  const shown = new Set(rows.map((r) => r.id))
  const kept = [...selection.ids].filter((id) => shown.has(id))
  if (kept.length === selection.ids.size) return selection
  return { ...selection, ids: new Set(kept), anchor: shown.has(selection.anchor) ? selection.anchor : null }
}

/** The selected rows in stream order. */
export function selectedRows(selection, rows) {
  if (!selection) return []
  return rows.filter((r) => selection.ids.has(r.id))
}
