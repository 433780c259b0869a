// The main window's capture area: the capture box wired to the store. It
// pops a note into the current stack (or into the window's pending notes
// while the store is closed), keeps a draft of what is typed, and offers to
// split pasted multi-line text or a pasted text file into separate notes.
//
// Props: stackId (or null), mirrorDraft (keep the "capture" draft), queue
// (a usePendingNotes value: pops go there instead of the store).
import { useCallback, useEffect, useRef, useState } from 'react'
import { utf8Length } from '../editor/byte_spans.js'
import { editorParseOptions } from '../editor/extensions.js'
import { dropPendingPictures, holdPictureInsertion } from '../editor/pictures.js'
import { SMART_PASTE_META } from '../editor/smart_paste.js'
import { RESTORED_TEXT_META } from '../editor/typing.js'
import { registerFlusher } from '../shell/boot.js'
import { captureDetect, noteCreate, noteCreateVaulted, quickCaptureCommit, quickCaptureCount, quickCaptureRead, vaultStatus } from '../shell/commands.js'
import { askVault, dialogFor, dialogForCode } from '../vault/vault_gate.jsx'
import { CaptureBox } from './CaptureBox.jsx'
import { clearDraft, DRAFTS_OFF_TEXT, readDraft, writeDraft } from './drafts.js'
import {
  dropLandsOn, isTextFileName, NEEDS_STORE, openImport, QUICK_LIMIT_BYTES, quickTexts, SEALED_NOTICE, setCaptureDropTarget,
} from './quick_capture.js'
import { CAPTURE_SAVE_FAILED, CAPTURE_WAITING, captureShownCodes, useCaptureBox } from './useCaptureBox.js'

const DRAFT = 'capture'
const SEALED_NOTICE_MS = 6000
const STATUS_STYLE = { font: '12.5px var(--font-ui)', color: 'var(--ink-3)' }

function useCaptureDraft(enabled) {
  const m = useRef({ stopped: false, wrote: false, written: null })
  const [mayRemain, setMayRemain] = useState(false)
  const stop = useCallback(() => {
    if (!enabled) return
    m.current.stopped = true
    m.current.written = null
    clearDraft(DRAFT)
    if (m.current.wrote) setMayRemain(true)
  }, [enabled])
  const detected = useCallback((html, detection) => {
    if (!enabled) return
    if (detection?.suggestVault) { stop(); return }
    if (m.current.stopped) return
    writeDraft(DRAFT, html)
    m.current.written = html
    m.current.wrote = true
  }, [enabled, stop])
  const emptied = useCallback((sealing) => {
    if (!enabled) return
    m.current.stopped = sealing
    m.current.wrote = false
    m.current.written = null
    clearDraft(DRAFT)
    setMayRemain(false)
  }, [enabled])
  return { m, mayRemain, stop, detected, emptied }
}

export function CaptureArea({ stackId = null, mirrorDraft = false, queue = null }) {
  const captureRef = useRef(null)
  const draft = useCaptureDraft(mirrorDraft)
  const [offer, setOffer] = useState(null)
  const [quickProblem, setQuickProblem] = useState(null)
  const [adding, setAdding] = useState(false)
  const quick = useRef({ seq: 0, doc: null, alive: true })
  const [sealedNotice, setSealedNotice] = useState(null) // {text, round}

  useEffect(() => {
    if (!sealedNotice) return undefined
    const timer = setTimeout(() => setSealedNotice(null), SEALED_NOTICE_MS)
    return () => clearTimeout(timer)
  }, [sealedNotice])

  const clearBox = useCallback((editor) => {
    const capture = captureRef.current
    dropPendingPictures(editor)
    editor.commands.clearContent(false)
    capture.emptied()
    capture.setColor(undefined)
    editor.commands.focus()
  }, [])

  const sealedDone = useCallback((editor, text) => {
    clearBox(editor)
    captureRef.current.setVault(false)
    setSealedNotice((n) => ({ text, round: (n?.round ?? 0) + 1 }))
  }, [clearBox])

  const popAction = useCallback(async (editor) => {
    const capture = captureRef.current
    if (queue) {
      if (capture.sealing()) { capture.setProblem(NEEDS_STORE); editor.commands.focus(); return }
      queue.add(capture.note(false, await capture.resolveColor(null)))
      clearBox(editor)
      return
    }
    if (!stackId) { capture.setProblem(CAPTURE_SAVE_FAILED); return }
    const sealed = capture.sealing()
    // The Vault's dialog shows after this pop has ended; a success pops again from the start.
    const openVaultFirst = (kind) => setTimeout(async () => {
      if (await askVault(kind)) captureRef.current?.requestPop()
      else editor.commands.focus()
    }, 0)
    if (sealed) {
      let status
      try {
        status = await vaultStatus()
      } catch {
        capture.setProblem(CAPTURE_SAVE_FAILED)
        editor.commands.focus()
        return
      }
      if (status?.state !== 'unlocked') { openVaultFirst(dialogFor(status?.state)); return }
    }
    const release = holdPictureInsertion(editor)
    try {
      const color = await capture.resolveColor(stackId)
      const note = capture.note(sealed, color)
      await (sealed ? noteCreateVaulted : noteCreate)({ stackId, new: note })
    } catch (error) {
      if (sealed && error.code === 'scrub_failed') {
        sealedDone(editor, error.message)
        return
      }
      const gate = sealed ? dialogForCode(error.code) : null
      if (gate) { openVaultFirst(gate); return }
      capture.setProblem(captureShownCodes.includes(error.code) ? error.message : CAPTURE_SAVE_FAILED)
      editor.commands.focus()
      return
    } finally {
      release()
    }
    if (sealed) sealedDone(editor, SEALED_NOTICE)
    else clearBox(editor)
  }, [queue, stackId, clearBox, sealedDone])

  const capture = useCaptureBox({
    onPop: () => captureRef.current.pop(popAction),
    onDetected: (html, detection) => draft.detected(html, detection),
    onEmptied: () => draft.emptied(captureRef.current?.sealing() ?? false),
    onSealing: (on) => {
      if (on) draft.stop()
      else if (captureRef.current?.editor?.isEmpty) draft.m.current.stopped = false
    },
  })
  captureRef.current = capture
  const { editor } = capture

  // Any change withdraws an offer and cancels a count in flight; the richer form
  // smart paste puts in place of the pasted text is the paste itself.
  useEffect(() => {
    if (!editor) return undefined
    const onTransaction = ({ transaction }) => {
      if (!transaction.docChanged || !quick.current.doc) return
      if (transaction.getMeta(SMART_PASTE_META) && transaction.before === quick.current.doc) {
        quick.current.doc = editor.state.doc
        return
      }
      quick.current.seq++
      quick.current.doc = null
      setOffer(null)
      setQuickProblem(null)
    }
    editor.on('transaction', onTransaction)
    return () => editor.off('transaction', onTransaction)
  }, [editor])

  useEffect(() => {
    quick.current.alive = true
    return () => { quick.current.alive = false }
  }, [])

  // A stored draft goes back into an empty box, as restored text rather than typing.
  useEffect(() => {
    if (!editor || !mirrorDraft || !editor.isEmpty) return
    const stored = readDraft(DRAFT)
    if (stored == null) return
    editor.chain()
      .command(({ tr }) => { tr.setMeta(RESTORED_TEXT_META, true); return true })
      .setContent(stored, { emitUpdate: true, parseOptions: editorParseOptions })
      .focus('end')
      .run()
    draft.m.current.wrote = true
  }, [editor, mirrorDraft]) // eslint-disable-line react-hooks/exhaustive-deps

  // At a window flush the text in the box becomes the draft unless it looks like a secret.
  useEffect(() => {
    if (!mirrorDraft || !editor) return undefined
    return registerFlusher(async () => {
      if (draft.m.current.stopped || editor.isDestroyed || editor.isEmpty) return
      const html = editor.getHTML()
      if (html === draft.m.current.written) return
      try {
        draft.detected(html, await captureDetect({ html }))
      } catch { /* the last draft stays */ }
    })
  }, [mirrorDraft, editor, draft])

  // Ctrl+N anywhere focuses the box.
  useEffect(() => {
    const onKey = (e) => {
      if (e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey && e.key.toLowerCase() === 'n') {
        e.preventDefault()
        editor?.commands.focus()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [editor])

  const count = useCallback(async (text, paths) => {
    const seq = ++quick.current.seq
    quick.current.doc = editor.state.doc
    setOffer({ text, count: null, paths })
    setQuickProblem(null)
    const stale = () => seq !== quick.current.seq || !quick.current.alive || editor.state.doc !== quick.current.doc
    try {
      const n = await quickCaptureCount({ text })
      if (stale()) return
      if (n < 2 && !paths) { quick.current.doc = null; setOffer(null); return }
      setOffer({ text, count: n, paths })
    } catch {
      if (!stale()) setQuickProblem(quickTexts.countFailed)
    }
  }, [editor])

  // A dropped file quick capture cannot take (too large, or not read: the back
  // end refuses a file over the same limit): its message, and an offer without
  // text that keeps the file, so the import button opens the import screen
  // with it rather than the file picker.
  const offerImportOnly = useCallback((paths, problem) => {
    quick.current.seq++
    quick.current.doc = editor.state.doc
    setOffer({ text: '', count: null, paths })
    setQuickProblem(problem)
  }, [editor])

  // Pastes: multi-line plain text into an empty box is counted after the editor takes it; a text file is taken over.
  useEffect(() => {
    if (!editor) return undefined
    const dom = editor.view.dom
    const onPaste = (event) => {
      const data = event.clipboardData
      if (!data) return
      const file = [...(data.files ?? [])].find((f) => isTextFileName(f.name))
      if (file) {
        event.preventDefault()
        event.stopImmediatePropagation()
        if (file.size > QUICK_LIMIT_BYTES) { setQuickProblem(quickTexts.tooLarge); return }
        if (!editor.isEmpty) { setQuickProblem(quickTexts.notEmpty); return }
        const before = editor.state.doc
        file.text().then((text) => {
          if (!quick.current.alive || editor.isDestroyed || editor.state.doc !== before) return
          if (utf8Length(text) > QUICK_LIMIT_BYTES) { setQuickProblem(quickTexts.tooLarge); return }
          editor.view.pasteText(text)
          count(text, null)
        }, () => setQuickProblem(quickTexts.readFailed))
        return
      }
      const text = data.getData('text/plain')
      const html = data.getData('text/html')
      if (!text || html || !/[\r\n]/.test(text) || !editor.isEmpty || utf8Length(text) > QUICK_LIMIT_BYTES) return
      setTimeout(() => { if (!editor.isDestroyed) count(text, null) }, 0)
    }
    dom.addEventListener('paste', onPaste, true)
    return () => dom.removeEventListener('paste', onPaste, true)
  }, [editor, count])

  // One .txt file dropped on the box is read by the back end and offered like a pasted text file;
  // a drop elsewhere, or of several files, goes on to the import screen.
  useEffect(() => {
    if (!editor) return undefined
    return setCaptureDropTarget((paths, position) => {
      const box = editor.view.dom.closest('.capture')
      if (!box || !dropLandsOn(box.getBoundingClientRect(), position, window.devicePixelRatio)) return false
      const texts = paths.filter(isTextFileName)
      if (texts.length !== 1) return false
      // A note being written stays as it is: the file goes to the import screen instead.
      if (!editor.isEmpty) { openImport({ from: 'files', paths: texts }); return true }
      const before = editor.state.doc
      quickCaptureRead({ path: texts[0] }).then((text) => {
        if (!quick.current.alive || editor.isDestroyed || editor.state.doc !== before) return
        if (utf8Length(text) > QUICK_LIMIT_BYTES) { offerImportOnly(texts, quickTexts.tooLarge); return }
        editor.view.pasteText(text)
        count(text, texts)
      }, () => {
        if (quick.current.alive && !editor.isDestroyed) offerImportOnly(texts, quickTexts.readFailed)
      })
      return true
    })
  }, [editor, count, offerImportOnly])

  const popParts = () => {
    if (!offer?.count || !stackId || capture.vaultOn || capture.popSaving() || adding) return
    if (editor.state.doc !== quick.current.doc) return
    capture.pop(async (ed) => {
      if (ed.state.doc !== quick.current.doc) { setQuickProblem(quickTexts.changed); return }
      setAdding(true)
      try {
        const colors = (await capture.resolveColors(stackId, offer.count ?? 1)).filter(Boolean)
        const added = await quickCaptureCommit({ stackId, text: offer.text, colors, vaulted: false })
        quick.current.doc = null
        clearBox(ed)
        setOffer(null)
        capture.setProblem(null)
        setQuickProblem(added === 0 ? quickTexts.noneAdded : null)
      } catch {
        setQuickProblem(quickTexts.commitFailed)
      } finally {
        setAdding(false)
      }
    })
  }

  const keepAsOne = () => {
    quick.current.seq++
    quick.current.doc = null
    setOffer(null)
    setQuickProblem(null)
  }

  let line = null
  if (quickProblem) line = quickProblem
  else if (offer && capture.vaultOn) line = quickTexts.vaultOn
  else if (offer?.count != null) line = quickTexts.found(offer.count)
  else if (offer) line = quickTexts.checking

  const hint = capture.enterPops
    ? 'Enter pops · Shift+Enter new line · paste anything'
    : 'Shift+Enter pops · Enter new line · paste anything'

  const status = (
    <>
      {queue && queue.count > 0 && <span role="status" style={STATUS_STYLE}>Saved here for now; it goes in when your notes are back.</span>}
      {capture.waiting && <span role="status" style={STATUS_STYLE}>{CAPTURE_WAITING}</span>}
      {capture.problem && <span className="capture-problem" role="alert" style={{ ...STATUS_STYLE, color: 'var(--danger)' }}>{capture.problem}</span>}
    </>
  )

  return (
    <CaptureBox capture={capture} hint={hint} status={status}>
      {sealedNotice && (
        <div className="notice capture-notice" role="status">
          <span>{sealedNotice.text}</span>
          <button type="button" className="btn btn-ghost" onClick={() => setSealedNotice(null)}>Dismiss</button>
        </div>
      )}
      {line && (
        <div className="quick-capture">
          <span role={quickProblem ? 'alert' : 'status'}>{line}</span>
          {offer?.count != null && !capture.vaultOn && (
            <button type="button" className="btn btn-primary" title="Pop these as separate notes"
              disabled={adding || !stackId} onClick={popParts}>
              {adding ? 'Adding…' : `Pop ${offer.count} notes`}
            </button>
          )}
          {(quickProblem || capture.vaultOn) && (
            <button type="button" className="btn"
              onClick={() => openImport(offer?.paths ? { from: 'files', paths: offer.paths } : { from: 'picker' })}>
              Import text files…
            </button>
          )}
          <button type="button" className="btn" disabled={adding} onClick={keepAsOne}>Keep as one note</button>
        </div>
      )}
      <p className="capture-drafts" role="status" style={draft.mayRemain ? { ...STATUS_STYLE, margin: '0 10px 10px 12px' } : { margin: 0 }}>
        {draft.mayRemain ? DRAFTS_OFF_TEXT : ''}
      </p>
    </CaptureBox>
  )
}
