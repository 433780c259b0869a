// How a settings control saves: the chosen value shows at once, saves never
// overlap, a burst of choices saves only the first and the last, and the
// message of a save that a newer choice overtook is dropped.
import { useCallback, useEffect, useRef, useState } from 'react'

const NONE = Symbol('none')
export const refusedText = (error) => `Couldn’t save that. ${error?.message ?? ''}`.trim()

/** {saved, save(value), onSaved(answer) -> message|null, refused(error) -> message} -> {value, choose, problem} */
export function useSavedSetting({ saved, save, onSaved, refused = refusedText }) {
  const [pending, setPending] = useState(NONE)
  const [problem, setProblem] = useState(null)
  const queue = useRef(NONE)
  const running = useRef(false)
  const live = useRef(true)
  const latest = useRef({ save, onSaved, refused })
  latest.current = { save, onSaved, refused }
  useEffect(() => () => { live.current = false }, [])

  const choose = useCallback(async (value) => {
    setPending(value)
    setProblem(null)
    queue.current = value
    if (running.current) return
    running.current = true
    try {
      while (queue.current !== NONE) {
        const next = queue.current
        queue.current = NONE
        let message
        try {
          message = latest.current.onSaved(await latest.current.save(next))
        } catch (error) {
          message = latest.current.refused(error)
        }
        if (queue.current === NONE && live.current) {
          setProblem(message ?? null)
          setPending(NONE)
        }
      }
    } finally {
      running.current = false
    }
  }, [])

  return { value: pending === NONE ? saved : pending, choose, problem }
}
