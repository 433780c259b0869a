// The search dialog's pure pieces: snippets cut into marked parts, the text
// a tag name is searched as, and hits merged and grouped by stack.

const ENTITIES = Object.freeze({ '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" })
const ENTITY = /&(?:amp|lt|gt|quot|#39);/g

// Only the five entities the back end writes are turned back; anything else
// stays as text, so a snippet can never become markup.
const decode = (text) => text.replace(ENTITY, (e) => ENTITIES[e])

/** The snippet cut at its mark tags: [{text, marked}], empty pieces dropped. */
export function snippetParts(snippet) {
  const parts = []
  let marked = false
  for (const piece of String(snippet ?? '').split(/(<mark>|<\/mark>)/)) {
    if (piece === '<mark>') { marked = true; continue }
    if (piece === '</mark>') { marked = false; continue }
    if (piece !== '') parts.push({ text: decode(piece), marked })
  }
  return parts
}

/** "#name", or #"name" when the name holds white space. */
export function tagQueryText(name) {
  return /\s/.test(name) ? `#"${name}"` : `#${name}`
}

/** The plain hits followed by the Vault hits whose note is not among them. */
export function mergeHits(plain, vault) {
  const seen = new Set(plain.map((h) => h.noteId))
  return [...plain, ...vault.filter((h) => !seen.has(h.noteId))]
}

/** Hits grouped by stack in the order of each stack's first hit. */
export function groupHits(hits) {
  const groups = new Map()
  for (const hit of hits) {
    let group = groups.get(hit.stackId)
    if (!group) {
      group = { stackId: hit.stackId, archived: !!hit.stackArchived, hits: [] }
      groups.set(hit.stackId, group)
    }
    group.hits.push(hit)
  }
  return [...groups.values()]
}

export const foundText = (n) => (n === 1 ? '1 note found' : `${new Intl.NumberFormat('en-US').format(n)} notes found`)
