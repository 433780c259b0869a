// Whether the dialog is still showing: a dialog that has gone ignores the
// answers of the commands it started.
import { useEffect, useRef } from 'react'

export function useLiveFlag() {
  const live = useRef(true)
  useEffect(() => {
    live.current = true
    return () => { live.current = false }
  }, [])
  return live
}
