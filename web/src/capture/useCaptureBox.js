// The capture box's state: its editor, debounced detection, the too-long
// test, the colour and Vault choices and the lock around a pop. What a pop
// does with the note belongs to the window (onPop).
//
// A pop either locks the box while it saves (every key swallowed), or, with
// keepTyping, takes the text as it stood when the pop was asked and lets the
// typing go on: what is typed meanwhile stays in the box for the next note,
// and a pop asked meanwhile runs once this one has ended well.
import { getHTMLFromFragment } from '@tiptap/core'
import { Selection, TextSelection } from '@tiptap/pm/state'
import { useEditor } from '@tiptap/react'
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { bodyTooLarge, isBlankDoc } from '../editor/body_limit.js'
import { editorCoreExtensions, editorParseOptions } from '../editor/extensions.js'
import { registerEditor } from '../editor/focus_tracker.js'
import { picturesPending, PICTURE_INSERTED_META, waitForPictures } from '../editor/pictures.js'
import { useTypingPreferences } from '../editor/preferences.js'
import { areaBundles } from '../shell/areas.js'
import { captureDetect, captureNeighborColor, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { CAPTURE_STATE_META, captureExtensions } from './capture_extension.js'
import { nextPaperColor, readPaperPick, usePaperPick } from './paper.js'

export const DETECT_DELAY_MS = 250
export const captureShownCodes = Object.freeze(['body_too_large', 'attachment_in_use'])
export const CAPTURE_SAVE_FAILED = 'Couldn\'t save. Your text is still here.'
export const CAPTURE_EDITOR_LABEL = 'Formatting the capture box'
export const CAPTURE_WAITING = 'Adding the picture…'

const LONG_THRESHOLD = 400

// The part of the box that a pop takes: everything up to the last place text
// can be typed when the pop is asked. The end follows later edits; text typed
// at it goes after it, into what stays in the box.
function popPart(editor) {
  const atEnd = Selection.atEnd(editor.state.doc)
  let end = atEnd instanceof TextSelection ? atEnd.from : editor.state.doc.content.size
  const follow = ({ transaction }) => {
    if (transaction.docChanged) end = transaction.mapping.map(end, -1)
  }
  editor.on('transaction', follow)
  const doc = () => editor.state.doc.cut(0, end)
  return {
    doc,
    html: () => getHTMLFromFragment(doc().content, editor.schema),
    // Removes the popped part; what was typed after it stays. Nothing typed
    // after it leaves the box as a fresh one (not an empty heading or list).
    remove: () => {
      const { tr } = editor.state
      tr.delete(0, end)
      let leaf = false
      tr.doc.descendants((node) => { leaf ||= node.isLeaf })
      if (!leaf) tr.replaceWith(0, tr.doc.content.size, editor.schema.nodes.paragraph.create())
      editor.view.dispatch(tr.setMeta('addToHistory', false))
    },
    stop: () => editor.off('transaction', follow),
  }
}

export function useCaptureBox({ onPop, placeholder = null, onChange, onEmptied, onDetected, onSealing }) {
  const callbacks = useRef({})
  callbacks.current = { onPop, onChange, onEmptied, onDetected, onSealing }

  const [detection, setDetection] = useState(null)
  const [tooLong, setTooLong] = useState(false)
  const [keptAsText, setKeptAsText] = useState(false)
  const [chosenColor, setChosenColor] = useState(undefined)
  const [vaultOn, setVaultOn] = useState(false)
  const [saving, setSaving] = useState(false)
  const [waiting, setWaiting] = useState(false)
  const [problem, setProblemState] = useState(null)

  const vaultRef = useRef(false)
  const savingRef = useRef(false)
  const problemRef = useRef(null)
  const poppedRef = useRef(null)
  const popAgainRef = useRef(null)
  const setProblem = useCallback((text) => {
    problemRef.current = text
    setProblemState(text)
  }, [])
  const timer = useRef(null)
  const detectionNumber = useRef(0)
  const reportRef = useRef(setProblem)
  reportRef.current = setProblem

  const general = useQuery(reads.generalSettings(), areaBundles.generalSettings)
  const appearance = useQuery(reads.appearanceSettings(), ['appearance'])
  const detectionSettings = useQuery(reads.detectionSettings(), ['settings'])
  const enterPops = general.read.status === 'ready' ? !!general.read.value.enterPops : false
  const pick = usePaperPick()
  const defaultPaper = appearance.read.status === 'ready' ? appearance.read.value.defaultPaper ?? null : null
  const color = chosenColor !== undefined ? chosenColor : (pick.randomDefault ? 'random' : defaultPaper)

  const detectionEnabled = useRef(null)
  detectionEnabled.current = detectionSettings.read.status === 'ready' ? detectionSettings.read.value.enabled ?? null : null

  const extensions = useMemo(() => captureExtensions({ report: (t) => reportRef.current(t), placeholder }), [placeholder])

  const editor = useEditor({
    extensions,
    injectCSS: false,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    parseOptions: editorParseOptions,
    enableCoreExtensions: editorCoreExtensions,
    editorProps: {
      attributes: { id: 'captureField', role: 'textbox', 'aria-multiline': 'true', 'aria-label': 'Pop a note' },
    },
  }, [extensions])

  useTypingPreferences(editor, true)

  const emptied = useCallback(() => {
    clearTimeout(timer.current)
    detectionNumber.current++
    setDetection(null)
    setTooLong(false)
    setKeptAsText(false)
    callbacks.current.onEmptied?.()
  }, [])

  const detect = useCallback(async () => {
    if (!editor || editor.isDestroyed) return
    const number = ++detectionNumber.current
    const html = editor.getHTML()
    const long = bodyTooLarge(html)
    setTooLong(long)
    if (long) { setDetection(null); return }
    const options = detectionEnabled.current ? { enabled: detectionEnabled.current, longThreshold: LONG_THRESHOLD } : null
    try {
      const result = await captureDetect({ html, options })
      if (number !== detectionNumber.current) return
      setDetection(result)
      callbacks.current.onDetected?.(html, result)
    } catch {
      if (number === detectionNumber.current) setDetection(null)
    }
  }, [editor])

  useEffect(() => {
    if (!editor) return undefined
    const onUpdate = ({ transaction }) => {
      if (!transaction.getMeta(PICTURE_INSERTED_META)) setProblem(null)
      callbacks.current.onChange?.()
      if (isBlankDoc(editor.state.doc)) { emptied(); return }
      clearTimeout(timer.current)
      timer.current = setTimeout(detect, DETECT_DELAY_MS)
    }
    editor.on('update', onUpdate)
    return () => {
      editor.off('update', onUpdate)
      clearTimeout(timer.current)
    }
  }, [editor, detect, emptied])

  // The pop key follows the setting; the placeholder with it.
  useEffect(() => {
    if (!editor || editor.isDestroyed) return
    editor.storage.capture.enterPops = enterPops
    editor.view.dispatch(editor.state.tr.setMeta('addToHistory', false).setMeta(CAPTURE_STATE_META, true))
  }, [editor, enterPops])

  // Registered for the formatting controls; focused on the first frame when nothing else is.
  useEffect(() => {
    if (!editor) return undefined
    const unregister = registerEditor({ editor, label: CAPTURE_EDITOR_LABEL, report: (t) => reportRef.current(t) })
    const frame = requestAnimationFrame(() => {
      const active = document.activeElement
      if (!editor.isDestroyed && (!active || active === document.body)) editor.commands.focus()
    })
    return () => { cancelAnimationFrame(frame); unregister() }
  }, [editor])

  const lock = useCallback((on) => {
    savingRef.current = on
    setSaving(on)
    if (editor && !editor.isDestroyed) editor.storage.capture.saving = on
  }, [editor])

  const setVault = useCallback((on) => {
    vaultRef.current = on
    setVaultOn(on)
    callbacks.current.onSealing?.(on)
  }, [])

  const resolveColors = useCallback(async (stackId, count) => {
    if (color !== 'random') return [color]
    let neighbour = null
    if (stackId) {
      try { neighbour = await captureNeighborColor({ stackId }) } catch { neighbour = null }
    }
    if (!neighbour) neighbour = readPaperPick().last
    const picks = []
    let before = null
    for (let i = 0; i < count; i++) {
      const c = nextPaperColor([neighbour, before])
      picks.push(c)
      before = c
    }
    return picks
  }, [color])

  const resolveColor = useCallback(async (stackId) => (await resolveColors(stackId, 1))[0], [resolveColors])

  const pop = useCallback(async (action, { keepTyping = false } = {}) => {
    if (!editor || editor.isDestroyed) return
    if (savingRef.current) {
      if (keepTyping && poppedRef.current) popAgainRef.current = action
      return
    }
    // Locked at once; drawn locked once the command is on its way, so the
    // drawing does not hold the command back.
    savingRef.current = true
    const popped = keepTyping ? popPart(editor) : null
    poppedRef.current = popped
    editor.storage.capture.saving = !keepTyping
    problemRef.current = null
    startTransition(() => {
      setSaving(true)
      setProblemState(null)
    })
    try {
      if (picturesPending(editor)) {
        setWaiting(true)
        await waitForPictures(editor)
        setWaiting(false)
      }
      if (editor.isDestroyed) return
      if (isBlankDoc(popped ? popped.doc() : editor.state.doc)) { editor.commands.focus(); return }
      await action(editor)
    } finally {
      popped?.stop()
      poppedRef.current = null
      setWaiting(false)
      lock(false)
    }
    const again = popAgainRef.current
    popAgainRef.current = null
    if (again && problemRef.current == null && !editor.isDestroyed) await pop(again, { keepTyping: true })
  }, [editor, lock])

  // After a pop that kept the typing going: the popped part goes and what
  // was typed meanwhile stays; otherwise the box empties.
  const clearPopped = useCallback(() => {
    if (!editor || editor.isDestroyed) return
    if (poppedRef.current) poppedRef.current.remove()
    else editor.commands.clearContent(false)
  }, [editor])

  const requestPop = useCallback(() => { editor?.emit('popRequested') }, [editor])

  useEffect(() => {
    if (!editor) return undefined
    const onRequest = () => callbacks.current.onPop?.()
    editor.on('popRequested', onRequest)
    return () => editor.off('popRequested', onRequest)
  }, [editor])

  const suggesting = !!detection?.suggestVault && !keptAsText && !vaultOn

  return {
    editor,
    enterPops,
    detection,
    tooLong,
    keptAsText,
    color,
    setColor: (choice) => setChosenColor(choice),
    resolveColor,
    resolveColors,
    vaultOn,
    saving,
    waiting,
    problem,
    setProblem,
    suggesting,
    sealing: () => vaultRef.current,
    setVault,
    toggleVault: () => { if (!savingRef.current) setVault(!vaultRef.current) },
    vaultIt: () => { if (!savingRef.current) { setVault(true); requestPop() } },
    keepAsText: () => { if (!savingRef.current) { setKeptAsText(true); editor?.commands.focus() } },
    requestPop,
    lock,
    popSaving: () => savingRef.current,
    clearPopped,
    note: (sealed, paper) => ({
      html: poppedRef.current ? poppedRef.current.html() : editor.getHTML(),
      color: paper,
      kind: keptAsText && !sealed ? 'note' : null,
      dueAt: null,
      createdAt: null,
      hashtags: !sealed,
    }),
    emptied,
    pop,
  }
}
