// The Pop window: the stack chip, the capture box and the keys. A pop shows
// "Popped into" and closes the window 900 ms later; Escape closes it at
// once; a click-away hides it and hands the text to the back end, which
// gives it back on the next opening. The text lives only in the editor and
// in the one command that carries it: never in local storage, never logged.
import { Check } from 'lucide-react'
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react'
import { flushSync } from 'react-dom'
import { CaptureBox, EnterKeys } from '../capture/CaptureBox.jsx'
import { CAPTURE_SAVE_FAILED, CAPTURE_WAITING, captureShownCodes, useCaptureBox } from '../capture/useCaptureBox.js'
import { bodyTooLarge, isBlankDoc } from '../editor/body_limit.js'
import { editorParseOptions } from '../editor/extensions.js'
import { dropPendingPictures, holdPictureInsertion } from '../editor/pictures.js'
import { RESTORED_TEXT_META } from '../editor/typing.js'
import { loadInstalledThemes, useAppearance, useInstalledThemeIds } from '../shell/appearance.js'
import { popClose, popHandoff, popOpened, popStack, popSubmit, reads } from '../shell/commands.js'
import { listenEvent } from '../shell/events.js'
import { useQuery } from '../shell/query.js'
import { PopStackChip } from './PopStackChip.jsx'

export const POP_OPENED = 'pop-opened'
export const POP_HANDOFF = 'pop-handoff'
export const ADDED_MS = 900
export const POP_PLACEHOLDER = 'Pop a note…'
export const TOO_LONG = "That's too long for one note, so it won't pop, and a click-away won't keep it. Split it into smaller notes."
export const VAULT_LOCKED_HERE = 'The Vault is locked. Unlock it in Quillory, then pop again.'
export const VAULT_NOT_SET_UP_HERE = 'Set up the Vault in Quillory first.'

// The done notice lives apart from the window's state, so showing it redraws
// only the notice: it shows the moment pop_submit answers.
function doneStore() {
  let value = null
  const listeners = new Set()
  return {
    get: () => value,
    set: (next) => { value = next; for (const l of listeners) l() },
    subscribe: (l) => { listeners.add(l); return () => listeners.delete(l) },
  }
}

function PopDone({ store }) {
  const done = useSyncExternalStore(store.subscribe, store.get)
  return (
    <div className="pop-done" role="status" hidden={!done}>
      {done && (
        <>
          <Check className="icon" aria-hidden="true" style={{ width: 20, height: 20 }} />
          <span>{`Popped into ${done.name}`}</span>
          <span className="sub">{done.sealed ? 'Sealed in the Vault. Closing…' : 'closing…'}</span>
        </>
      )}
    </div>
  )
}

/** The footer's message for a failed pop. */
export function popFailureText(error, sealing) {
  if (sealing && error?.code === 'vault_locked') return VAULT_LOCKED_HERE
  if (sealing && error?.code === 'vault_not_set_up') return VAULT_NOT_SET_UP_HERE
  if (error?.code === 'body_too_large') return TOO_LONG
  if (captureShownCodes.includes(error?.code)) return error.message
  return CAPTURE_SAVE_FAILED
}

export default function PopWindow() {
  const stacksQ = useQuery(reads.stackList({ includeArchived: false }), ['stacks'])
  const stacks = stacksQ.read.status === 'ready' ? stacksQ.read.value ?? [] : null
  const [ownName, setOwnName] = useState(undefined) // undefined while unread
  const [picked, setPicked] = useState(null)
  const [done] = useState(doneStore) // {name, sealed} or null
  const edits = useRef(0)
  const popping = useRef(null) // the promise of a pop in progress
  const closeTimer = useRef(null)
  const stackAsk = useRef(0)
  const captureRef = useRef(null)

  // The pick counts only while the list has not loaded or still holds it; a
  // stack archived meanwhile falls back to the window's own stack, here and
  // in what a pop or a hand-over sends.
  const pick = picked && (stacks == null || stacks.some((s) => s.id === picked)) ? picked : null
  const pickedRef = useRef(null)
  pickedRef.current = pick
  const named = stacks?.find((s) => s.name === ownName) ?? null
  const into = pick ? stacks?.find((s) => s.id === pick) ?? null : named
  // Undecided (the first paint's theme stays) until the list and the name are in.
  const stackTheme = stacks == null || ownName === undefined ? undefined : into?.theme ?? null
  const extraIds = useInstalledThemeIds()
  useAppearance(true, undefined, stackTheme, extraIds)
  useEffect(() => { loadInstalledThemes().catch(() => {}) }, [])

  const popAction = useCallback(async (editor) => {
    const capture = captureRef.current
    const html = editor.getHTML()
    if (bodyTooLarge(html)) { capture.setProblem(TOO_LONG); editor.commands.focus(); return }
    const sealing = capture.sealing()
    const release = holdPictureInsertion(editor)
    try {
      const stackId = pickedRef.current
      const color = await capture.resolveColor(stackId)
      let name
      try {
        name = await popSubmit({ stackId, new: capture.note(sealing, color), vault: sealing })
      } catch (error) {
        if (sealing && error.code === 'scrub_failed') {
          editor.commands.clearContent(false)
          editor.commands.focus()
          capture.setVault(false)
          capture.emptied()
          capture.setProblem(error.message)
          return
        }
        capture.setProblem(popFailureText(error, sealing))
        editor.commands.focus()
        return
      }
      editor.commands.clearContent(false)
      if (sealing) capture.setVault(false)
      capture.emptied()
      flushSync(() => done.set({ name, sealed: sealing }))
      clearTimeout(closeTimer.current)
      closeTimer.current = setTimeout(() => closeWindow(), ADDED_MS)
    } finally {
      release()
    }
  }, []) // eslint-disable-line react-hooks/exhaustive-deps

  const runPop = useCallback(() => {
    if (popping.current || done.get()) return
    edits.current++
    const capture = captureRef.current
    const run = capture.pop(popAction).finally(() => {
      popping.current = null
      // The lock after a pop holds until the window closes or opens anew.
      if (done.get()) capture.lock(true)
    })
    popping.current = run
  }, [popAction, done])

  const capture = useCaptureBox({
    onPop: runPop,
    placeholder: POP_PLACEHOLDER,
    onChange: () => { edits.current++ },
  })
  captureRef.current = capture
  const { editor } = capture

  const closeWindow = useCallback(() => {
    if (popping.current) return
    const c = captureRef.current
    edits.current++
    clearTimeout(closeTimer.current)
    if (c.editor && !c.editor.isDestroyed) {
      dropPendingPictures(c.editor)
      c.editor.commands.clearContent(false)
    }
    c.setVault(false)
    c.setProblem(null)
    setPicked(null)
    popClose().catch(() => {})
  }, [])

  const opening = useCallback(async () => {
    const c = captureRef.current
    clearTimeout(closeTimer.current)
    if (done.get() && !popping.current) {
      done.set(null)
      c.lock(false)
    }
    const before = edits.current
    const ask = ++stackAsk.current
    popStack().then((name) => { if (ask === stackAsk.current) setOwnName(name ?? null) },
      () => { if (ask === stackAsk.current) setOwnName(null) })
    try {
      const kept = await popOpened()
      const ed = captureRef.current.editor
      if (kept?.html != null && edits.current === before && ed && !ed.isDestroyed) {
        ed.chain()
          .command(({ tr }) => { tr.setMeta(RESTORED_TEXT_META, true); return true })
          .setContent(kept.html, { emitUpdate: true, parseOptions: editorParseOptions })
          .run()
        edits.current = before
        if (kept.vault) captureRef.current.setVault(true)
        if (kept.stackId != null) setPicked(kept.stackId)
      }
    } catch { /* the editor stays as it is */ }
    captureRef.current.editor?.commands.focus('end')
  }, [done])

  const handoff = useCallback(async (payload) => {
    while (popping.current) await popping.current.catch(() => {})
    const c = captureRef.current
    const ed = c.editor
    const html = !ed || ed.isDestroyed || isBlankDoc(ed.state.doc) ? '' : ed.getHTML()
    popHandoff({ id: payload?.id, html, vault: c.sealing(), stackId: pickedRef.current }).catch(() => {})
  }, [])

  useEffect(() => {
    if (!editor) return undefined
    let live = true
    const unlisteners = []
    const keep = (u) => { if (live) unlisteners.push(u); else u() }
    listenEvent(POP_OPENED, () => opening()).then(keep, () => {})
    listenEvent(POP_HANDOFF, (payload) => handoff(payload)).then(keep, () => {})
    opening()
    return () => {
      live = false
      for (const u of unlisteners) Promise.resolve().then(u).catch(() => {})
    }
  }, [editor, opening, handoff])

  useEffect(() => {
    const onKey = (e) => {
      if (e.key !== 'Escape' || e.isComposing) return
      e.preventDefault()
      closeWindow()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [closeWindow])

  useEffect(() => () => clearTimeout(closeTimer.current), [])

  const problem = capture.problem ?? (capture.tooLong ? TOO_LONG : null)
  const shownName = pick ? into?.name ?? null : ownName ?? null
  let foot
  if (problem) foot = <span role="alert" className="pop-problem">{problem}</span>
  else if (capture.waiting) foot = <span role="status">{CAPTURE_WAITING}</span>
  else {
    foot = (
      <>
        <span><EnterKeys shift={!capture.enterPops} /> pops · <EnterKeys shift={capture.enterPops} /> new line · <kbd>Esc</kbd> closes</span>
        <span className="pop-foot-right">Your text stays here if you click away</span>
      </>
    )
  }
  return (
    <div className="popwin" data-screen="pop">
      <header className="titlebar">
        <div className="brand">
          <span className="logo-mark" aria-hidden="true" />
          <span className="wordmark">Quillory</span>
        </div>
        <PopStackChip stacks={stacks ?? []} shownName={shownName} checkedId={pick ?? named?.id ?? null}
          onPick={(id) => { setPicked(id); captureRef.current.editor?.commands.focus() }} />
      </header>
      <CaptureBox capture={capture} />
      <div className="pop-foot">{foot}</div>
      <PopDone store={done} />
    </div>
  )
}
