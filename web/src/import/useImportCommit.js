// Importing on request: the plan is checked again when the last check
// failed, the Vault is asked for first when paragraphs go into it, and the
// back end's answer becomes the report. A refusal keeps the answers on
// screen and says why.
import { useCallback, useState } from 'react'
import { importCommit, takeImportReport } from '../shell/commands.js'
import { commitPlan, importableFiles, importTotals } from './import_model.js'
import { importProblem, messageOf } from './import_texts.js'

const ANSWERS_KEPT = ' Your answers are still here: press Import to try again, or leave a file out.'

export function useImportCommit(session, runCheck) {
  const { live, setPhase, setMessage, setProgress, setReport, askUnlock } = session
  // Paragraphs per imported file, for the progress bar.
  const [piecesPerFile, setPiecesPerFile] = useState([])

  const doImport = useCallback(async () => {
    const now = live.current
    if (now.rereading || now.phase !== 'preview') return
    if (importableFiles(now.entries).length === 0) return
    if (now.checkFailed && !(await runCheck())) return
    const later = live.current
    const totals = importTotals(later.entries)
    if (totals && totals.vaulted > 0 && !later.vaultOpen) {
      askUnlock('import', later.vaultState === 'notSetUp')
      return
    }
    const files = importableFiles(later.entries)
    setPiecesPerFile(files.map((e) => e.pieces.length))
    const planned = files.map((e) => ({ path: e.preview.path, stackId: e.stackId, newStackName: e.stackId == null ? e.newStackName : undefined }))
    setMessage(null)
    setProgress(null)
    setPhase('importing')
    try {
      const answer = await importCommit({ plan: commitPlan(later.entries, later.newestAtTop, later.vaultOpen) })
      setReport({ report: answer, planned })
      setPhase('done')
      takeImportReport().catch(() => {})
    } catch (error) {
      const code = error?.code
      if (code === 'scrub_failed') {
        setReport({ report: null, planned })
        setPhase('done')
        takeImportReport().catch(() => {})
      } else if (code === 'vault_locked' || code === 'vault_not_set_up') {
        setPhase('preview')
        askUnlock('import', code === 'vault_not_set_up')
      } else {
        setPhase('preview')
        setMessage(importProblem('Nothing was imported.', code === 'import_file'
          ? 'Quillory couldn’t open one of the files in this import, so it stopped before writing anything. Your answers are still here: press Import to try again, or leave a file out.'
          : `${messageOf(error)}${ANSWERS_KEPT}`))
      }
    }
  }, [live, runCheck, askUnlock, setMessage, setProgress, setPhase, setReport])

  return { doImport, piecesPerFile }
}
