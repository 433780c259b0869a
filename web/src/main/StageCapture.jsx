// The capture box at the top of the stage, popping into the current stack.
// (The full capture area, with drafts, the pending queue and pasted files,
// replaces this one.)
import { useCallback, useRef } from 'react'
import { CaptureBox } from '../capture/CaptureBox.jsx'
import { CAPTURE_SAVE_FAILED, captureShownCodes, useCaptureBox } from '../capture/useCaptureBox.js'
import { dropPendingPictures } from '../editor/pictures.js'
import { invokeCommand } from '../shell/commands.js'

const NO_STACK = 'There’s no open stack to pop into.'
export const TOO_LONG = 'This note is too long to save in one piece. Split it into a few smaller notes.'

export function StageCapture({ stackId, onProblem }) {
  const captureRef = useRef(null)
  const stackRef = useRef(stackId)
  stackRef.current = stackId
  const popAction = useCallback(async (editor) => {
    const capture = captureRef.current
    if (capture.tooLong) { onProblem(TOO_LONG); return }
    const target = stackRef.current
    if (!target) { onProblem(NO_STACK); return }
    const color = await capture.resolveColor(target)
    try {
      await invokeCommand('note_create', { stackId: target, new: capture.note(false, color) })
    } catch (error) {
      onProblem(captureShownCodes.includes(error.code) ? error.message : CAPTURE_SAVE_FAILED)
      return
    }
    dropPendingPictures(editor)
    editor.commands.clearContent(true)
    capture.setColor(undefined)
    editor.commands.focus()
  }, [onProblem])
  const capture = useCaptureBox({ onPop: () => captureRef.current.pop(popAction) })
  captureRef.current = capture
  return (
    <CaptureBox capture={capture} status={capture.waiting ? <span className="capture-status" role="status">Adding the picture…</span> : null}>
      {capture.problem && <p className="capture-problem" role="alert">{capture.problem}</p>}
    </CaptureBox>
  )
}
