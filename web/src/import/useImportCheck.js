// Asking the back end what the import would do, after every change of the
// entries (but a check's own answer) and every phase change. Only the
// newest check counts; a failed one leaves what is on screen, marked as from
// before the last change, with a message that checks again. An answer that
// changes the plan itself (a piece that had no check may now be sealed or
// answered) is checked once more, and that second answer stands: a change
// never sets off more than the two.
import { useCallback, useEffect, useRef } from 'react'
import { importCheck } from '../shell/commands.js'
import { answersMoved, applyCheck, checkPlan } from './import_model.js'
import { importProblem, messageOf } from './import_texts.js'

export function useImportCheck(session) {
  const { live, landChecked, setCheckFailed, setMessage } = session
  const checkSeq = useRef(0)

  /** Checks the current plan; false only when the check failed. */
  const runCheck = useCallback(async (again = false) => {
    const now = live.current
    if (now.phase !== 'preview' || now.entries.length === 0) return true
    const seq = ++checkSeq.current
    try {
      const plan = checkPlan(now.entries, now.newestAtTop, now.vaultOpen)
      const answer = await importCheck({ plan })
      if (seq !== checkSeq.current) return true
      const value = applyCheck(live.current.entries, answer?.files ?? [], plan)
      landChecked(value)
      setCheckFailed(false)
      setMessage((m) => (m?.retry ? null : m))
      // A piece that had no check may now be sealed or answered: check what the plan says now.
      if (!again && answersMoved(plan, checkPlan(value, now.newestAtTop, now.vaultOpen))) return runCheck(true)
      return true
    } catch (error) {
      if (seq !== checkSeq.current) return true
      setCheckFailed(true)
      setMessage(importProblem('Quillory couldn’t work out what this import will do.', `${messageOf(error)} What’s on screen is from before your last change.`, true))
      return false
    }
  }, [live, landChecked, setCheckFailed, setMessage])

  const { phase, version, entries } = session
  useEffect(() => {
    if (phase === 'preview' && entries.length > 0) runCheck()
    // Every change of the entries but a check's own answer, and every phase change.
  }, [version, phase]) // eslint-disable-line react-hooks/exhaustive-deps

  return runCheck
}
