// The main window's read of the sync status: every stack's row (for the
// sync questions), the open stack's state for the status bar, and the
// conflict counts the stack tabs show.
import { useMemo } from 'react'
import { areaBundles } from '../shell/areas.js'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

export function useSyncRows(openId) {
  const statusQ = useQuery(reads.syncStatus(), areaBundles.syncStatus)
  const syncRows = useMemo(() => (statusQ.read.status === 'ready' ? statusQ.read.value?.stacks ?? [] : []), [statusQ.read])
  const conflicts = useMemo(
    () => Object.fromEntries(syncRows.filter((row) => row.conflicts > 0).map((row) => [row.stackId, row.conflicts])),
    [syncRows],
  )
  const row = openId == null ? null : syncRows.find((r) => r.stackId === openId)
  const openSync = row?.drive && row.state ? { state: row.state, drive: row.drive, lastSynced: row.lastSynced } : null
  return { syncRows, openSync, conflicts }
}
