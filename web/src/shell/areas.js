// The data areas a "data-changed" event names, and the named groups of them
// that screens refresh on.

export const AREAS = Object.freeze([
  'stacks', 'notes', 'tags', 'backups', 'settings', 'vault', 'appearance', 'accounts', 'sync',
])

export const areaBundles = Object.freeze({
  noteRows: Object.freeze(['notes', 'tags']),
  searchResults: Object.freeze(['notes', 'tags', 'stacks']),
  tagCounts: Object.freeze(['tags', 'notes']),
  stackCounts: Object.freeze(['stacks', 'notes']),
  generalSettings: Object.freeze(['settings', 'stacks']),
  syncStatus: Object.freeze(['sync', 'stacks', 'notes', 'tags']),
})
