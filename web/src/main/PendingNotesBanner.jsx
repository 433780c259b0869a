// The notes popped while the store was closed, put into the current stack
// once a stack is there; while any still wait, a banner says they would be
// lost on closing and offers to try again.
import { useEffect, useRef, useState } from 'react'
import { pendingNotesLostText } from '../capture/quick_capture.js'

export function PendingNotesBanner({ pending, stackId }) {
  const [problem, setProblem] = useState(null)
  const [trying, setTrying] = useState(false)
  const drained = useRef(false)
  const busy = useRef(false)

  const drainInto = async (target) => {
    if (!pending || busy.current || !target) return
    busy.current = true
    setTrying(true)
    setProblem(await pending.drain(target))
    busy.current = false
    setTrying(false)
  }

  useEffect(() => {
    if (drained.current || !stackId || !pending) return
    drained.current = true
    drainInto(stackId)
  })

  if (!pending || pending.count === 0) return null
  return (
    <div className="banner" role="alert">
      <span>{pendingNotesLostText(pending.count)}{problem ? ` ${problem}` : ''}</span>
      <button type="button" className="btn" disabled={trying || !stackId} onClick={() => drainInto(stackId)}>
        {trying ? 'Trying…' : 'Try again'}
      </button>
    </div>
  )
}
