// The list's notes row cache (NoteRowCache): made once per list, emptied
// of sealed notes when the Vault changes and marked stale when notes or
// tags do; and told which full rows the drawn items need. The cards' parsed
// documents go with it: a note that comes back sealed drops its document,
// and a Vault change empties them all, so no text of a sealed note stays
// in the page.
import { useEffect, useMemo, useState } from 'react'
import { cardDocCache } from '../card/doc_view.jsx'
import { notesByIds } from '../shell/commands.js'
import { onDataChanged } from '../shell/events.js'
import { NoteRowCache } from './note_row_cache.js'

export function useRowCache() {
  const [, setTick] = useState(0)
  const cache = useMemo(() => new NoteRowCache({
    fetchRows: (ids) => notesByIds({ ids }),
    onChange: () => setTick((t) => t + 1),
    onSealed: (id) => cardDocCache.drop(id),
    onPurge: () => cardDocCache.clear(),
  }), [])
  useEffect(() => {
    let live = true
    let unlisten = null
    onDataChanged((payload) => {
      if (payload?.area === 'vault') cache.purge()
      else if (payload?.area === 'notes' || payload?.area === 'tags') cache.invalidate()
    }).then((u) => { if (live) { unlisten = u; cache.start() } else u().catch(() => {}) }, () => {
      console.warn('notes_by_ids will not refresh on its own: a listener was refused')
      if (live) cache.start()
    })
    return () => {
      live = false
      cache.stop()
      unlisten?.().catch(() => {})
    }
  }, [cache])
  return cache
}

/** After every render: the full rows of the notes among the drawn items are wanted. */
export function useDrawnRows(cache, virtualItems, items, scrollEl) {
  useEffect(() => {
    const ids = virtualItems.map((v) => items[v.index]).filter((i) => i?.type === 'note').map((i) => i.row.id)
    cache.want(ids, Math.round(scrollEl?.scrollTop ?? 0))
  })
}
