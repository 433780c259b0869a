// The once-a-day tip prompt: asked when the window is ready and whenever the
// page becomes visible, shown only when nothing else is open or being
// edited, and stepping aside for any other dialog.
import { useCallback, useEffect, useRef, useState } from 'react'
import { tipPromptDue, tipPromptShown } from '../shell/commands.js'
import { DialogFrame } from '../ui/DialogFrame.jsx'

export const TIP_PAGE = 'https://buymeacoffee.com/quillory'
const BUSY_LAYERS = '.is-editing, [role=dialog], [role=alertdialog], [role=menu], .popover'
const OTHER_DIALOG = '[role=dialog]:not([aria-describedby=tip-body]), [role=alertdialog]:not([aria-describedby=tip-body])'

// `unless`: a dialog that, holding the focus by then, keeps it.
function focusBack(element, unless = null) {
  setTimeout(() => {
    if (unless?.contains(document.activeElement)) return
    if (element && element.isConnected && element !== document.body) element.focus()
    else document.querySelector('#capture [contenteditable=true]')?.focus()
  }, 0)
}

export function TipPrompt({ ready, busy, openUrl }) {
  const [day, setDay] = useState(null)
  const [opening, setOpening] = useState(false)
  const [problem, setProblem] = useState(null)
  const [bodyEl, setBodyEl] = useState(null)
  const asking = useRef(false)
  const back = useRef(null)
  const state = useRef({})
  state.current = { day, busy }

  const mayShow = useCallback(() => !state.current.busy && document.visibilityState !== 'hidden' && document.querySelector(BUSY_LAYERS) === null, [])

  const ask = useCallback(() => {
    if (state.current.day !== null || asking.current || !mayShow()) return
    asking.current = true
    tipPromptDue().then((due) => {
      if (due != null && mayShow()) {
        back.current = document.activeElement
        setDay(due)
      }
    }, () => {}).finally(() => { asking.current = false })
  }, [mayShow])

  useEffect(() => { if (ready) ask() }, [ready, ask])
  useEffect(() => {
    if (!ready) return undefined
    const onVisible = () => { if (document.visibilityState === 'visible') ask() }
    document.addEventListener('visibilitychange', onVisible)
    return () => document.removeEventListener('visibilitychange', onVisible)
  }, [ready, ask])

  // Another dialog appearing sends the prompt away without recording the day.
  useEffect(() => {
    if (day === null) return undefined
    const check = () => {
      const other = document.querySelector(OTHER_DIALOG)
      if (!other) return
      setDay(null)
      // The other dialog may take the focus only once it has settled in.
      if (!other.contains(document.activeElement)) focusBack(back.current, other)
    }
    check()
    const observer = new MutationObserver(check)
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['role'] })
    return () => observer.disconnect()
  }, [day])

  const close = () => {
    tipPromptShown({ day }).catch(() => {})
    setDay(null)
    setProblem(null)
    focusBack(back.current)
  }
  const buy = async () => {
    if (opening) return
    setOpening(true)
    try {
      await openUrl(TIP_PAGE)
      setOpening(false)
      close()
    } catch (error) {
      setOpening(false)
      setProblem(error?.message ?? String(error))
    }
  }
  if (day === null) return null
  return (
    <DialogFrame title="Enjoying Quillory?" busy={opening} onCancel={close} onSubmit={close} describedBy="tip-body" focus={bodyEl}>
      <div className="body">
        <p id="tip-body" className="tip-body m-0" tabIndex={-1} ref={setBodyEl}>
          Please consider buying me a cup of coffee to keep it going! Quillory is free and stays free, whatever you pick.
        </p>
        {problem && <p role="alert" className="dialog-error">{problem}</p>}
      </div>
      <div className="actions">
        <button type="button" className="btn" aria-disabled={opening || undefined} onClick={() => { if (!opening) close() }}>No thanks</button>
        {/* The form's own submission closes the prompt as "No thanks" does;
            this press opens the page first and closes only once it opened. */}
        <button type="submit" className="btn btn-primary" aria-disabled={opening || undefined}
          onClick={(event) => { event.preventDefault(); buy() }}>Buy me a coffee</button>
      </div>
    </DialogFrame>
  )
}
