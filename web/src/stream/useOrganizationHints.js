// The local organisation suggestions of one stack, kept fresh: a change to
// notes, tags, stacks or settings reloads quietly (the old list stays until
// the new one lands); a Vault change or lock shows loading first. Loads never
// overlap: a request during a load asks for one more after it, and only the
// newest answer for this stack is used.
import { useCallback, useEffect, useRef, useState } from 'react'
import { listenEvent, onDataChanged } from '../shell/events.js'
import { invokeCommand } from '../shell/bridge.js'
import { reads } from '../shell/commands.js'

const LOADING = Object.freeze({ status: 'loading' })
const QUIET_AREAS = new Set(['notes', 'tags', 'stacks', 'settings'])

export function useOrganizationHints(stackId) {
  const [stored, setStored] = useState({ stackId, read: LOADING })
  const request = useRef(() => {})

  useEffect(() => {
    let live = true
    let running = false
    let again = false
    let ticket = 0
    const unlisteners = []
    const load = () => {
      if (!live) return
      if (running) { again = true; return }
      running = true
      const mine = ++ticket
      const { command, args } = reads.organizationHints({ stackId })
      invokeCommand(command, args)
        .then((value) => ({ status: 'ready', value }), (error) => ({ status: 'failed', error }))
        .then((read) => { if (live && mine === ticket && !again) setStored({ stackId, read }) })
        .finally(() => {
          running = false
          if (live && again) { again = false; load() }
        })
    }
    const loud = () => { if (live) { setStored({ stackId, read: LOADING }); load() } }
    request.current = load
    const drop = (off) => Promise.resolve().then(off).catch(() => {})
    Promise.allSettled([
      onDataChanged((payload) => {
        if (payload?.area === 'vault') loud()
        else if (QUIET_AREAS.has(payload?.area)) load()
      }),
      listenEvent('vault-locked', loud),
    ]).then((results) => {
      const offs = results.filter((r) => r.status === 'fulfilled').map((r) => r.value)
      if (!live) { offs.forEach(drop); return }
      unlisteners.push(...offs)
      const refused = results.find((r) => r.status === 'rejected')
      if (refused) setStored({ stackId, read: { status: 'failed', error: refused.reason } })
      else load()
    })
    return () => {
      live = false
      request.current = () => {}
      unlisteners.forEach(drop)
    }
  }, [stackId])

  const refetch = useCallback(() => request.current(), [])
  return { read: stored.stackId === stackId ? stored.read : LOADING, refetch }
}
