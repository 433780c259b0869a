// The capture box's state: its editor, debounced detection, the too-long
// test, the colour and Vault choices and the lock around a pop. What a pop
// does with the note belongs to the window (onPop).
//
// A pop locks the box until it has ended: every key, typed text, paste and
// drop is swallowed and another pop is ignored, so the note saved is the text
// the box shows and nothing typed meanwhile can be cleared away with it.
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
  const [problem, setProblem] = useState(null)

  const vaultRef = useRef(false)
  const savingRef = useRef(false)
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

  const pop = useCallback(async (action) => {
    if (!editor || editor.isDestroyed || savingRef.current) return
    // Locked at once; drawn locked once the command is on its way, so the
    // drawing does not hold the command back.
    savingRef.current = true
    editor.storage.capture.saving = true
    startTransition(() => {
      setSaving(true)
      setProblem(null)
    })
    try {
      if (picturesPending(editor)) {
        setWaiting(true)
        await waitForPictures(editor)
        setWaiting(false)
      }
      if (editor.isDestroyed) return
      if (isBlankDoc(editor.state.doc)) { editor.commands.focus(); return }
      await action(editor)
    } finally {
      setWaiting(false)
      lock(false)
    }
  }, [editor, lock])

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
    note: (sealed, paper) => ({
      html: editor.getHTML(),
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
