// The slot the shown stream puts its edit guard in, and asking it: leaving
// the stream (another stack, the settings) first settles or ends the open
// edit, and goes ahead only when the stream says so (true without one).
import { useCallback, useRef } from 'react'

export function useEditGuard() {
  const editGuard = useRef(null)
  const guard = useCallback(async (options = {}) => (editGuard.current ? editGuard.current(options) : true), [])
  return { editGuard, guard }
}
