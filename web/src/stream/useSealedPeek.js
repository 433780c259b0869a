// Sealed notes shown for a while: a revealed text lives 30 seconds at most,
// never past a Vault lock or a hidden page. Reveal and copy answer 'done',
// 'late' (the Vault locked while the call ran), 'discarded' (it failed
// after a lock) or the CommandError.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useVisibleInterval } from '../notices/timers.js'
import { vaultCopy, vaultReveal } from '../shell/commands.js'
import { onVaultLocked } from '../shell/events.js'

const REVEAL_MS = 30000
const UNFOLLOWED = { code: 'internal', message: 'This card couldn’t follow the Vault’s lock, so it left the note sealed. Close the window and open it again.', path: null }

export function useSealedPeek() {
  const [shown, setShown] = useState({}) // id -> {text, endsAt}
  const [now, setNow] = useState(() => Date.now())
  const locks = useRef(0)
  const following = useRef(null) // null while the listener is being set up, then true or false

  useEffect(() => {
    let unlisten = null
    let live = true
    onVaultLocked(() => { locks.current++; setShown({}) }).then(
      (u) => { if (live) { unlisten = u; following.current = true } else u() },
      () => { following.current = false },
    )
    const onVisibility = () => { if (document.visibilityState === 'hidden') setShown({}) }
    document.addEventListener('visibilitychange', onVisibility)
    return () => {
      live = false
      document.removeEventListener('visibilitychange', onVisibility)
      Promise.resolve().then(() => unlisten?.()).catch(() => {})
    }
  }, [])

  const any = Object.keys(shown).length > 0
  useVisibleInterval(any, () => {
    const t = Date.now()
    setNow(t)
    setShown((s) => {
      const kept = Object.fromEntries(Object.entries(s).filter(([, v]) => v.endsAt > t))
      return Object.keys(kept).length === Object.keys(s).length ? s : kept
    })
  }, 1000)

  const run = useCallback(async (call, onDone) => {
    if (following.current === false) return UNFOLLOWED
    const before = locks.current
    try {
      const value = await call()
      if (locks.current !== before) return 'late'
      onDone?.(value)
      return 'done'
    } catch (error) {
      return locks.current !== before ? 'discarded' : error
    }
  }, [])

  const reveal = useCallback((id) => run(() => vaultReveal({ noteId: id }), (text) => {
    const t = Date.now()
    setNow(t)
    setShown((s) => ({ ...s, [id]: { text: String(text ?? ''), endsAt: t + REVEAL_MS } }))
  }), [run])
  const copy = useCallback((id, secretOnly) => run(() => vaultCopy({ noteId: id, secretOnly })), [run])

  const revealed = useCallback((id) => {
    const entry = shown[id]
    if (!entry || entry.endsAt <= now) return null
    return { text: entry.text, secondsLeft: Math.ceil((entry.endsAt - now) / 1000) }
  }, [shown, now])

  return { revealed, reveal, copy }
}
