// A Vault dialog reads its settings before it can act. A submit pressed
// while those reads are still out (Enter right after typing, on a slow
// machine) is held and runs once they are in, instead of being dropped with
// the passphrase left in a dialog that seems stuck.
import { useEffect, useRef, useState } from 'react'

/**
 * `whenReady(submit)` gives the handler to hand the form: it runs `submit`
 * now when `ready`, else once `ready` turns true. The submit given at the
 * latest render runs; a render that no longer hands one over (the dialog
 * showing another question instead) drops the held press.
 */
export function useSubmitWhenReady(ready) {
  const [held, setHeld] = useState(false)
  const latest = useRef(null)
  latest.current = null
  useEffect(() => {
    if (!held || !ready) return
    setHeld(false)
    latest.current?.()
  }, [held, ready])
  return (submit) => {
    latest.current = submit
    return () => (ready ? submit() : setHeld(true))
  }
}
