// The stream's vocabulary: filter chips, sort names and the heading of an
// empty filtered stream. The smart stack dialog reads the same tables.

export const streamFilters = Object.freeze([
  ['all', 'All'], ['pinned', 'Pinned'], ['todo', 'To-do'], ['links', 'Links'],
  ['vault', 'Vault'], ['long', 'Long'], ['code', 'Code'], ['prompts', 'Prompts'],
])

export const streamSorts = Object.freeze([
  ['newest', 'Newest first'], ['oldest', 'Oldest first'], ['touched', 'Last touched'],
  ['kind', 'Kind'], ['manual', 'Manual order'],
])

const NOUNS = Object.freeze({
  all: 'notes', pinned: 'pinned notes', todo: 'to-do notes', links: 'links', vault: 'Vault notes',
  long: 'long notes', code: 'code notes', prompts: 'prompts', archived: 'archived notes', trash: 'notes in the Trash',
})

/** The label a sort shows as; an unknown sort shows as the first. */
export function sortLabel(sort) {
  return (streamSorts.find(([value]) => value === sort) ?? streamSorts[0])[1]
}

/** The sorts a menu offers: without manual order where it is not allowed. */
export function sortChoices(allowManual) {
  return allowManual ? streamSorts : streamSorts.filter(([value]) => value !== 'manual')
}

export function emptyStreamTitle(filter, stackName, tag) {
  const noun = NOUNS[filter] ?? NOUNS.all
  return `No ${noun}${tag ? ` tagged #${tag}` : ''} in ${stackName}.`
}

export const EMPTY_FILTER_LINE = 'Nothing matches this filter.'
export const NOT_IN_STREAM = 'That note isn’t in this stack’s stream. It may be archived.'
export const FILTER_CLEARED = 'Cleared the filter to show that note.'
export const STREAM_LOAD_FAILED = 'Couldn’t load this stack.'
