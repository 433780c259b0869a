// A note edited in its card: the shared editor started from the note's HTML
// (or from a draft an earlier edit left), saved by itself 800 ms after the
// last change, with a local draft while the text differs from what was
// saved (never for text that looks like a secret), the find bar, and the
// finish keys. An edit that lost a race with another PC is saved by the back
// end as a conflict copy; later saves of this edit go to that copy.
import { EditorContent, useEditor } from '@tiptap/react'
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { clearDraft, DRAFTS_OFF_TEXT, noteDraftName, readDraft, writeDraft } from '../capture/drafts.js'
import { enterKeyChain } from '../editor/blocks.js'
import { bodyTooLarge, isBlankDoc } from '../editor/body_limit.js'
import { editorCoreExtensions, editorParseOptions, sharedEditorExtensions } from '../editor/extensions.js'
import { registerEditor } from '../editor/focus_tracker.js'
import { picturesPending, waitForPictures } from '../editor/pictures.js'
import { useTypingPreferences } from '../editor/preferences.js'
import { withoutCelllessTables } from '../editor/tables.js'
import { areaBundles } from '../shell/areas.js'
import { registerFlusher } from '../shell/boot.js'
import { captureDetect, noteUpdate, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { useDebouncedSave } from './debounced_saver.js'
import { takeHeldTyping } from './held_typing.js'
import { FindBar } from './FindBar.jsx'
import { FindExtension, nextMatch, previousMatch, seedFromSelection } from './find.js'

export const RESTORED_TEXT = 'Put back an edit that wasn’t saved.'
export const SEALED_MEANWHILE = 'This note is in the Vault now, so this edit can’t be saved. Copy anything you need, then press Esc to leave.'
export const SAVE_FAILED = 'Couldn\'t save. Your text is still here.'
export const CONFLICT_SAVED = 'This note changed elsewhere while you edited it, so your text was saved as a new note tagged #conflict.'
const DETECT_DELAY_MS = 250
const EDITOR_LABEL = 'Editing a note'

export function CardEditor({ noteId, html, bodyStamp, away, point, onSaving, onDone, handleSlot }) {
  const draftName = noteDraftName(noteId)
  const [restored] = useState(() => {
    const draft = readDraft(draftName)
    return draft != null && draft !== html ? draft : null
  })
  const [error, setError] = useState(null)
  const [waiting, setWaiting] = useState(false)
  const [status, setStatus] = useState(restored ? 'restored' : null)
  const [find, setFind] = useState(null)
  const wrapRef = useRef(null)
  const s = useRef(null)
  if (s.current === null) {
    s.current = {
      lastSaved: html, failure: null, stopped: false, wrote: restored != null, detection: 0, gone: false,
      timer: null, finishing: false, target: { id: noteId, stamp: bodyStamp ?? null }, sealed: false,
    }
  }
  const st = s.current

  const general = useQuery(reads.generalSettings(), areaBundles.generalSettings)
  const enterPops = general.read.status === 'ready' ? !!general.read.value.enterPops : false

  const extensions = useMemo(() => [...sharedEditorExtensions({ report: setError, away }), FindExtension], [away])
  const editor = useEditor({
    extensions,
    content: withoutCelllessTables(restored ?? html),
    parseOptions: editorParseOptions,
    enableCoreExtensions: editorCoreExtensions,
    injectCSS: false,
    autofocus: false,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: { class: 'card-body', role: 'textbox', 'aria-multiline': 'true', 'aria-label': 'Note text' },
      handleKeyDown: (_view, event) => keysRef.current?.(event) ?? false,
    },
  }, [extensions])
  useTypingPreferences(editor, false)

  const currentHtml = useCallback(() => (editor && !editor.isDestroyed ? editor.getHTML() : st.lastSaved), [editor, st])

  const stopDrafts = useCallback(() => {
    st.detection++
    clearTimeout(st.timer)
    const had = st.wrote
    if (!st.stopped) {
      st.stopped = true
      clearDraft(draftName)
      if (had) setStatus('off')
    }
    return had
  }, [st, draftName])

  const useDetection = useCallback((htmlNow, detection) => {
    if (st.gone) return
    if (detection?.suggestVault) { stopDrafts(); return }
    if (htmlNow === st.lastSaved) clearDraft(draftName)
    else { writeDraft(draftName, htmlNow); st.wrote = true }
  }, [st, draftName, stopDrafts])

  const save = useCallback(async () => {
    const htmlNow = currentHtml()
    const land = onSaving()
    const { id, stamp } = st.target
    let note
    try {
      note = await noteUpdate({
        id, patch: { html: htmlNow, color: null, dueAt: null, kind: null, checked: null, baseBodyStamp: stamp },
      })
    } catch (failure) {
      st.failure = failure.code
      if (failure.code === 'already_vaulted') { stopDrafts(); setError(SEALED_MEANWHILE) }
      else if (failure.code === 'body_too_large') setError(failure.message)
      else setError(SAVE_FAILED)
      throw failure
    }
    st.lastSaved = htmlNow
    st.failure = null
    setError(null)
    if (note.id !== id) setStatus('conflict')
    st.target = { id: note.id, stamp: note.bodyStamp ?? null }
    land(note)
    if (currentHtml() === htmlNow) clearDraft(draftName)
  }, [currentHtml, onSaving, st, stopDrafts, draftName])

  const saver = useDebouncedSave(save, () => {})

  // Changes: save later, detect, keep or drop the draft.
  useEffect(() => {
    if (!editor) return undefined
    const onUpdate = () => {
      saver.changed()
      if (isBlankDoc(editor.state.doc)) {
        st.detection++
        clearTimeout(st.timer)
        st.stopped = false
        st.wrote = false
        clearDraft(draftName)
        setStatus((v) => (v === 'off' ? null : v))
        return
      }
      if (st.stopped) return
      clearTimeout(st.timer)
      st.timer = setTimeout(async () => {
        const htmlNow = currentHtml()
        if (bodyTooLarge(htmlNow)) return
        const number = ++st.detection
        try {
          const detection = await captureDetect({ html: htmlNow })
          if (number === st.detection && !st.stopped) useDetection(htmlNow, detection)
        } catch { /* the draft stays as it was */ }
      }, DETECT_DELAY_MS)
    }
    editor.on('update', onUpdate)
    return () => editor.off('update', onUpdate)
  }, [editor, saver, st, draftName, currentHtml, useDetection])

  const settle = useCallback(async () => {
    if (editor && !editor.isDestroyed && picturesPending(editor)) {
      setWaiting(true)
      await waitForPictures(editor)
      setWaiting(false)
    }
    await saver.flush()
    if (st.failure == null) return 'saved'
    return st.failure === 'already_vaulted' ? 'sealed' : 'refused'
  }, [editor, saver, st])

  const finish = useCallback(async (focusCard = true) => {
    if (st.finishing) return
    st.finishing = true
    const knownSealed = st.sealed
    try {
      const result = await settle()
      if (result === 'sealed') st.sealed = true
      if (result === 'saved' || (result === 'sealed' && knownSealed)) onDone(focusCard)
      else editor?.commands.focus()
    } finally {
      st.finishing = false
    }
  }, [st, settle, onDone, editor])

  const openFind = useCallback((replace) => {
    const seed = editor ? seedFromSelection(editor) : null
    setFind((f) => ({ replace: replace || (f?.replace ?? false), asked: (f?.asked ?? 0) + 1, seed }))
  }, [editor])

  const keysRef = useRef(null)
  keysRef.current = (e) => {
    if (e.isComposing) return false
    const key = e.key.toLowerCase()
    if (e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey && (key === 'f' || key === 'h')) {
      e.preventDefault(); openFind(key === 'h'); return true
    }
    if (((e.key === 'F3' && !e.ctrlKey) || (e.ctrlKey && key === 'g')) && !e.altKey && !e.metaKey) {
      e.preventDefault()
      if (find) (e.shiftKey ? previousMatch : nextMatch)(editor)
      else openFind(false)
      return true
    }
    if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) { e.preventDefault(); finish(true); return true }
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) { e.preventDefault(); finish(true); return true }
    if (e.key === 'Enter' && !e.altKey && !e.ctrlKey && !e.metaKey) {
      if (e.shiftKey !== enterPops) { e.preventDefault(); finish(true); return true }
      if (enterPops && e.shiftKey) { e.preventDefault(); enterKeyChain(editor); return true }
    }
    return false
  }

  // Start: focus at the point pressed, or at the end, and take what was typed
  // while the edit opened; a restored draft counts as a change.
  useEffect(() => {
    if (!editor) return undefined
    let pos = null
    if (point) pos = editor.view.posAtCoords({ left: point.x, top: point.y })?.pos ?? null
    editor.commands.focus(pos ?? 'end')
    const held = takeHeldTyping(noteId)
    if (held) editor.view.dispatch(editor.state.tr.insertText(held))
    if (restored != null) saver.changed()
    const unregister = registerEditor({ editor, label: EDITOR_LABEL, report: setError, finish: () => finish(true), find: openFind })
    return unregister
  }, [editor]) // eslint-disable-line react-hooks/exhaustive-deps

  // A press elsewhere in the page ends the edit, without focusing the card.
  useEffect(() => {
    const onPress = (event) => {
      const target = event.target
      if (wrapRef.current?.contains(target) || target?.closest?.('[data-formatting]')) return
      finish(false)
    }
    document.addEventListener('pointerdown', onPress, true)
    return () => document.removeEventListener('pointerdown', onPress, true)
  }, [finish])

  // The window's flush: save, then keep unsaved text as a draft unless it looks like a secret.
  useEffect(() => registerFlusher(async () => {
    await saver.flush()
    const htmlNow = currentHtml()
    if (htmlNow === st.lastSaved) { clearDraft(draftName); return }
    if (st.stopped || bodyTooLarge(htmlNow)) return
    try {
      useDetection(htmlNow, await captureDetect({ html: htmlNow }))
    } catch { /* the last draft stays */ }
  }), [saver, currentHtml, st, draftName, useDetection])

  useEffect(() => {
    st.gone = false
    return () => {
      st.gone = true
      clearTimeout(st.timer)
      if (currentHtml() === st.lastSaved) clearDraft(draftName)
    }
  }, []) // eslint-disable-line react-hooks/exhaustive-deps

  // The stream's handle on this edit.
  useEffect(() => {
    if (!editor) return undefined
    handleSlot?.({
      noteId,
      settle,
      sealing: () => stopDrafts(),
      lock: (on) => editor.setEditable(!on, false),
      selected: () => {
        const { from, to, empty } = editor.state.selection
        return empty ? null : { document: editor.getJSON(), from, to }
      },
    })
    return () => handleSlot?.(null)
  }, [editor, noteId, settle, stopDrafts, handleSlot])

  const statusText = status === 'off' ? DRAFTS_OFF_TEXT : status === 'conflict' ? CONFLICT_SAVED : status === 'restored' ? RESTORED_TEXT : ''
  return (
    <div className="card-editor" ref={wrapRef}>
      {find && editor && (
        <FindBar editor={editor} replace={find.replace} asked={find.asked} seed={find.seed}
          onAsk={openFind} onToggle={() => setFind((f) => ({ ...f, replace: !f.replace }))}
          onClose={() => { setFind(null); editor.commands.focus() }} />
      )}
      <EditorContent editor={editor} />
      {error && <p className="card-error" role="alert">{error}</p>}
      {waiting && <p className="card-waiting" role="status">Adding the picture…</p>}
      <p className={statusText ? 'card-status' : 'card-status sr-only'} role="status">{statusText}</p>
    </div>
  )
}
