// The list's items: day heads and notes (stream view) or the notes alone
// (grid view); the time the day heads are reckoned from, which moves on at
// midnight; and where each note sits among the items.
import { useMemo } from 'react'
import { flatStream, groupStream } from '../format/dates.js'
import { useDayClock } from '../notices/timers.js'

// Where each note sits among the items, as get(id) and has(id). The map is
// made on first use: drawing the first cards of a large stack asks for no
// position, and a map of every note is a pass over all of them.
function notePositions(items) {
  let map = null
  const built = () => {
    if (map === null) {
      map = new Map()
      items.forEach((item, i) => { if (item.type === 'note') map.set(item.row.id, i) })
    }
    return map
  }
  return { get: (id) => built().get(id), has: (id) => built().has(id) }
}

export function useStreamItems({ rows, grid, sort, format }) {
  const now = useDayClock()
  const items = useMemo(
    () => (grid ? flatStream(rows) : groupStream(rows, now, sort, format)),
    [grid, rows, now, sort, format],
  )
  const indexOfId = useMemo(() => notePositions(items), [items])
  return { now, items, indexOfId }
}
