// The main window until its full shell lands: the title bar with the
// version the back end answers, the capture box that pops into the first
// open stack, and the notice line for what went wrong.
import { useCallback, useEffect, useRef, useState } from 'react'
import { CaptureBox } from '../capture/CaptureBox.jsx'
import { CAPTURE_SAVE_FAILED, captureShownCodes, useCaptureBox } from '../capture/useCaptureBox.js'
import { dropPendingPictures } from '../editor/pictures.js'
import { NoticeLine } from '../notices/NoticeLine.jsx'
import { useAppearance, useInstalledThemeIds, loadInstalledThemes } from '../shell/appearance.js'
import { invokeCommand, shellPresent } from '../shell/commands.js'

const NOT_CONNECTED = 'The back end is not connected.'
const NO_STACK = 'There’s no open stack to pop into.'
export const TOO_LONG = 'This note is too long to save in one piece. Split it into a few smaller notes.'

function useAppVersion() {
  const [state, setState] = useState(() =>
    shellPresent() ? { status: 'loading' } : { status: 'failed', message: NOT_CONNECTED })
  useEffect(() => {
    if (!shellPresent()) return undefined
    let current = true
    invokeCommand('app_version').then(
      (version) => { if (current) setState({ status: 'ready', version }) },
      (error) => { if (current) setState({ status: 'failed', message: error.message }) },
    )
    return () => { current = false }
  }, [])
  return state
}

// The stack new notes pop into: the first open one.
async function popStackId() {
  const stacks = await invokeCommand('stack_list', { includeArchived: false })
  return Array.isArray(stacks) && stacks.length > 0 ? stacks[0].id : null
}

function CaptureArea({ onProblem }) {
  const captureRef = useRef(null)
  const popAction = useCallback(async (editor) => {
    const capture = captureRef.current
    if (capture.tooLong) { onProblem(TOO_LONG); return }
    let stackId
    try {
      stackId = await popStackId()
    } catch (error) {
      onProblem(`${CAPTURE_SAVE_FAILED} ${error.message}`)
      return
    }
    if (!stackId) { onProblem(NO_STACK); return }
    const color = await capture.resolveColor(stackId)
    try {
      await invokeCommand('note_create', { stackId, new: capture.note(false, color) })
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

export default function MainWindow() {
  const version = useAppVersion()
  const extraIds = useInstalledThemeIds()
  const connected = shellPresent()
  useAppearance(connected, null, null, extraIds)
  useEffect(() => { if (connected) loadInstalledThemes().catch(() => {}) }, [connected])
  const [notice, setNotice] = useState(null)
  const onProblem = useCallback((text) => setNotice({ kind: 'problem', text }), [])
  return (
    <div className="window">
      <header className="titlebar" data-drag-region="deep">
        <span className="logo-mark" aria-hidden="true" />
        <span className="wordmark">Quillory</span>
        {version.status === 'ready' && <span className="version">Version <span className="version-number">{version.version}</span></span>}
        {version.status === 'loading' && <span className="version" aria-busy="true">Reading the version…</span>}
      </header>
      <main className="stage" id="stage" aria-label="Notes">
        {version.status === 'failed' && <p className="status-line is-problem" role="alert">{version.message}</p>}
        {connected && <CaptureArea onProblem={onProblem} />}
        <NoticeLine notice={notice} onDismiss={() => setNotice(null)} time={null} />
      </main>
    </div>
  )
}
