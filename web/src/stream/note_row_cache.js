// NoteRowCache: the full note rows of the cards being drawn, fetched in
// batches of 50 with notes_by_ids and kept for the 500 most recently wanted
// notes. Generations decide which answer wins: `invalidate` (notes or tags
// changed) makes every wanted note load again while the old row stays shown;
// `purge` (the Vault changed) withholds every row until it is fetched again;
// a load that began before a purge, or a row landed by a command at the same
// generation, is never overwritten by an older answer.
//
// Single-threaded (the page's one thread); answers interleave only at awaits.

export const CACHE_LIMIT = 500
export const BATCH = 50

export class NoteRowCache {
  /**
   * fetchRows(ids) resolves with the Note rows of the ids that exist;
   * onChange() is called after an answer changed entries; onSealed(id) when a
   * row came back without a body; onPurge() when every row is withheld.
   */
  constructor({ fetchRows, onChange = () => {}, onSealed = () => {}, onPurge = () => {} }) {
    this.fetchRows = fetchRows
    this.onChange = onChange
    this.onSealed = onSealed
    this.onPurge = onPurge
    this.entries = new Map() // id -> {generation, landed, hydrated, failure}; insertion order is recency
    this.inFlight = new Map() // id -> generation of its load
    this.generation = 0
    this.purgedAt = -1
    this.live = false
    this.drawn = null // the ids and scroll offset of the last want
  }

  // Starting re-renders the list, so the rows it wanted while stopped load now.
  start() {
    this.live = true
    this.onChange()
  }

  stop() { this.live = false }

  stamp() { return this.generation }

  get(id) { return this.entries.get(id)?.hydrated ?? null }

  invalidate() { this.generation++ }

  purge() {
    this.generation++
    this.purgedAt = this.generation
    for (const entry of this.entries.values()) entry.hydrated = { status: 'withheld' }
    this.onPurge()
    this.onChange()
    // Withheld cards show nothing, so the rows last drawn load again at once
    // rather than after the list has drawn them withheld (a change announced
    // with the Vault's, notes say, joins the same load).
    const drawn = this.drawn
    if (drawn) queueMicrotask(() => this.want(drawn.ids, drawn.scroll))
  }

  touch(id, entry) {
    this.entries.delete(id)
    this.entries.set(id, entry)
  }

  evict(spare) {
    for (const id of this.entries.keys()) {
      if (this.entries.size <= CACHE_LIMIT) break
      if (!spare.has(id)) this.entries.delete(id)
    }
  }

  /** Loads the wanted ids that need it; `scroll` is the list's scroll offset. */
  want(ids, scroll) {
    if (!this.live) return
    this.drawn = { ids, scroll }
    const load = []
    for (const id of ids) {
      const entry = this.entries.get(id)
      if (entry) this.touch(id, entry)
      if (this.inFlight.get(id) === this.generation) continue
      const needed = !entry
        || entry.generation < this.generation
        || (entry.failure != null && (entry.failure.generation !== this.generation || entry.failure.scroll !== scroll))
      if (needed) load.push(id)
    }
    for (let i = 0; i < load.length; i += BATCH) this.load(load.slice(i, i + BATCH), scroll)
  }

  async load(ids, scroll) {
    const generation = this.generation
    const purgedAt = this.purgedAt
    for (const id of ids) this.inFlight.set(id, generation)
    let rows = null
    let failed = false
    try {
      rows = await this.fetchRows(ids)
    } catch {
      failed = true
    }
    for (const id of ids) if (this.inFlight.get(id) === generation) this.inFlight.delete(id)
    if (!this.live || this.purgedAt !== purgedAt) return
    const byId = new Map((rows ?? []).map((row) => [row.id, row]))
    for (const row of byId.values()) if (row.body == null) this.onSealed(row.id)
    for (const id of ids) {
      const entry = this.entries.get(id)
      if (entry && (entry.generation > generation || (entry.landed && entry.generation === generation))) continue
      if (failed) {
        const kept = entry && entry.hydrated.status !== 'withheld' ? entry.hydrated : { status: 'failed' }
        this.touch(id, { generation, landed: false, hydrated: kept, failure: { generation, scroll } })
      } else {
        const row = byId.get(id)
        this.touch(id, { generation, landed: false, hydrated: row ? { status: 'ready', row } : { status: 'missing' }, failure: null })
      }
    }
    this.evict(new Set(ids))
    this.onChange()
  }

  /** Puts a row a command answered straight in, unless older than the last purge. */
  land(row, stamp) {
    if (!this.live || row == null || stamp < this.purgedAt) return
    if (row.body == null) this.onSealed(row.id)
    this.touch(row.id, { generation: Math.max(stamp, this.entries.get(row.id)?.generation ?? stamp), landed: true, hydrated: { status: 'ready', row }, failure: null })
    this.evict(new Set([row.id]))
    this.onChange()
  }
}
