// The shown stack's stream index: a smart stack's own (read again every
// minute while it is shown) or a stack's under the chosen filters; and its
// count of notes, the last known one while a new index loads for the same
// stack.
import { useEffect, useState } from 'react'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

const SMART_REFRESH_MS = 60000

export function useStackIndex({ smart, current, shownId, filters }) {
  const indexRead = smart ? reads.smartStackIndex({ id: smart.id })
    : current ? reads.streamIndex({ query: { stackId: current.id, filter: filters.filter, sort: filters.sort, tag: filters.tag ?? null } })
    : null
  const index = useQuery(indexRead, ['notes', 'stacks', 'settings'])

  const refetchIndex = index.refetch
  const smartShownId = smart?.id ?? null
  useEffect(() => {
    if (!smartShownId) return undefined
    const timer = setInterval(() => refetchIndex(), SMART_REFRESH_MS)
    return () => clearInterval(timer)
  }, [smartShownId, refetchIndex])

  const [lastCount, setLastCount] = useState(null)
  useEffect(() => {
    if (index.read.status === 'ready') setLastCount({ stackId: shownId, notes: index.read.value.stackCount })
    else if (index.read.status === 'failed') setLastCount({ stackId: shownId, notes: null })
  }, [index.read, shownId])

  const stackCount = index.read.status === 'ready' ? index.read.value.stackCount : null
  const notesCount = stackCount ?? (lastCount?.stackId === shownId ? lastCount.notes : undefined)
  return { index, stackCount, notesCount }
}
