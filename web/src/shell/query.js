// useQuery: the hook through which a screen reads one command's answer and
// keeps it fresh. The read is named by a descriptor {command, args} from
// `reads` in commands.js, or null for no read. It refetches on
// "data-changed" for any of its areas and on the listed Vault / hotkey
// events; refetches coalesce (a burst of notices while a fetch runs costs
// one more fetch), and only the answer of the latest fetch of the current
// key lands, never one older than a `replace`.
//
// Read states: {status: 'loading'} | {status: 'ready', value} |
// {status: 'failed', error} where error is a CommandError.
import { useCallback, useEffect, useRef, useState } from 'react'
import { invokeCommand } from './bridge.js'
import { listenEvent, onDataChanged } from './events.js'

export const LOADING = Object.freeze({ status: 'loading' })

// Only these events make a query read again; others in the list are ignored.
const REFRESH_EVENTS = ['vault-locked', 'vault-unlocked', 'hotkey-status']

/** The key a read's answers are stored under: "" for no read. */
export function queryKey(query) {
  const command = query?.command
  return command == null ? '' : `${command} ${JSON.stringify(query.args ?? null)}`
}

// One run of the hook for one key and one set of lists. It stops being
// current when the hook ends or starts anew, after which nothing it does
// reaches the screen.
function startSession({ command, argsText, key, areas, events, store }) {
  const session = {
    key,
    current: true,
    generation: 0,
    running: false,
    again: false,
    unlisteners: [],
  }

  const fetchOnce = () => {
    session.running = true
    const generation = ++session.generation
    const land = (read) => {
      if (session.current && generation === session.generation) store({ key, read })
    }
    invokeCommand(command, JSON.parse(argsText) ?? {})
      .then((value) => land({ status: 'ready', value }),
            (error) => land({ status: 'failed', error }))
      .finally(() => {
        session.running = false
        if (session.current && session.again) {
          session.again = false
          fetchOnce()
        }
      })
  }

  session.request = () => {
    if (!session.current) return
    if (session.running) session.again = true
    else fetchOnce()
  }

  session.replace = (value) => {
    if (!session.current) return
    session.generation++
    store({ key, read: { status: 'ready', value } })
    session.request()
  }

  session.stop = () => {
    session.current = false
    session.request = () => {}
    for (const unlisten of session.unlisteners.splice(0)) dropListener(unlisten)
  }

  const keep = (unlisten) => {
    if (session.current) session.unlisteners.push(unlisten)
    else dropListener(unlisten)
  }
  const refused = (reason) => {
    console.warn(`${command} will not refresh on its own: a listener was refused`, reason)
  }
  const installs = [
    onDataChanged((payload) => {
      if (areas.includes(payload?.area)) session.request()
    }).then(keep, refused),
    ...events.map((name) => listenEvent(name, () => session.request()).then(keep, refused)),
  ]
  // The first call waits for every listener, so that no change can fall
  // between the first answer and the first notice.
  Promise.all(installs).then(() => session.request())
  return session
}

function dropListener(unlisten) {
  Promise.resolve().then(unlisten).catch(() => {})
}

/**
 * Reads the descriptor `query` ({command, args}), refreshing on the given
 * areas and events. A null descriptor reads nothing and stays loading. A new
 * descriptor with the same command and args is the same read. Returns
 * {read, replace, refetch}: `replace` shows a value at once (an optimistic
 * update) and then reads again; `refetch` reads again.
 */
export function useQuery(query, areas = [], events = []) {
  const command = query?.command ?? null
  const argsText = JSON.stringify(query?.args ?? null)
  const key = queryKey(query)
  const areasText = JSON.stringify(areas ?? [])
  const eventsText = JSON.stringify((events ?? []).filter((e) => REFRESH_EVENTS.includes(e)))

  const [stored, setStored] = useState(null)
  const sessionRef = useRef(null)

  useEffect(() => {
    if (command == null) return undefined
    const session = startSession({
      command,
      argsText,
      key,
      areas: JSON.parse(areasText),
      events: JSON.parse(eventsText),
      store: setStored,
    })
    sessionRef.current = session
    return () => {
      session.stop()
      if (sessionRef.current === session) sessionRef.current = null
    }
  }, [command, argsText, key, areasText, eventsText])

  const replace = useCallback((value) => {
    const session = sessionRef.current
    if (key !== '' && session && session.key === key) session.replace(value)
  }, [key])

  const refetch = useCallback(() => {
    sessionRef.current?.request()
  }, [])

  const read = stored !== null && stored.key === key ? stored.read : LOADING
  return { read, replace, refetch }
}
