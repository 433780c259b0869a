// Unsaved text kept in the page's local storage under "quillory.draft." and
// a name ("capture", or "note." and a note id). Storage failures are silent:
// a write that fails removes the entry, so no stale draft survives it.

export const DRAFT_PREFIX = 'quillory.draft.'
export const DRAFTS_OFF_TEXT = 'Drafts of this note aren\'t saved anymore. An earlier draft may still be on disk in the app\'s local storage, since clearing it doesn\'t wipe it.'

const storage = () => globalThis.localStorage

export function readDraft(name) {
  try {
    const value = storage().getItem(DRAFT_PREFIX + name)
    return typeof value === 'string' && value !== '' ? value : null
  } catch {
    return null
  }
}

export function writeDraft(name, html) {
  try {
    storage().setItem(DRAFT_PREFIX + name, html)
  } catch {
    clearDraft(name)
  }
}

export function clearDraft(name) {
  try { storage().removeItem(DRAFT_PREFIX + name) } catch { /* nothing to keep */ }
}

export const noteDraftName = (noteId) => `note.${noteId}`
