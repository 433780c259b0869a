// One global hotkey of the General page: shows the chord, listens for a new
// one on Set or Change, saves it, and says why a chord does nothing.
import { useEffect, useRef, useState } from 'react'
import { setGeneralSettings } from '../shell/commands.js'
import { ChordKeys, chordText, readChord } from './chords.jsx'
import { ProblemBanner, SettingRow } from './controls.jsx'

export const HOTKEY_ROWS = Object.freeze({
  pop: {
    title: 'Pop a note from anywhere', help: 'Works even when Quillory isn’t the focused window.',
    field: 'popHotkey', name: 'the Pop hotkey', other: 'Your paste-to-pop hotkey',
  },
  paste: {
    title: 'Paste to pop', help: 'Drops what you copied straight into the current stack.',
    field: 'pasteHotkey', name: 'the paste-to-pop hotkey', other: 'Your Pop hotkey',
  },
})

const keptText = (saved) => (saved ? `Quillory kept ${chordText(saved)}.` : 'Nothing was saved.')

/** The standing sentence for a hotkey the shell could not register. */
export function failureText(which, failure) {
  const c = chordText(failure.chord)
  if (failure.reason === 'taken') return `${c} is taken by another app, so it does nothing. Pick a different one.`
  if (failure.reason === 'duplicate') return `${HOTKEY_ROWS[which].other} is ${c} too, so this one does nothing. Pick a different one.`
  return `Quillory can’t use ${c}, so it does nothing. Pick a different one.`
}

export function HotkeyRow({ which, general, failure }) {
  const row = HOTKEY_ROWS[which]
  const saved = general.read.value?.[row.field] ?? null
  const [mode, setMode] = useState('idle') // idle | listening | saving
  const [shown, setShown] = useState(undefined)
  const [message, setMessage] = useState(null)
  const button = useRef(null)
  const ignoreClick = useRef(false)
  const live = useRef(true)
  useEffect(() => () => { live.current = false }, [])

  const save = async (chord) => {
    setShown(chord)
    setMessage(null)
    setMode('saving')
    const c = chordText(chord)
    try {
      const answer = await setGeneralSettings({ patch: { [row.field]: chord == null ? { op: 'clear' } : { op: 'set', value: chord } } })
      if (!live.current) return
      general.replace(answer.settings)
      if (chord == null) setTimeout(() => button.current?.focus(), 0)
    } catch (error) {
      if (!live.current) return
      const kept = keptText(saved)
      if (chord == null) setMessage(`Couldn’t turn off ${row.name}. ${error.message}`)
      else if (error.code === 'hotkey_conflict') setMessage(`${c} is taken by another app. ${kept}`)
      else if (error.code === 'hotkey_duplicate') setMessage(`${row.other} is already ${c}. ${kept}`)
      else if (error.code === 'hotkey_invalid') setMessage(`Quillory can’t use ${c}. ${kept}`)
      else setMessage(`Couldn’t save ${row.name}. ${error.message}`)
    } finally {
      if (live.current) {
        setShown(undefined)
        setMode('idle')
      }
    }
  }

  useEffect(() => {
    if (mode !== 'listening') return undefined
    const stop = () => setMode('idle')
    const onKey = (event) => {
      event.preventDefault()
      event.stopImmediatePropagation()
      if (event.repeat) return
      const read = readChord(event)
      if (read.modifier) return
      stop()
      if (read.cancel) return
      const kept = keptText(saved)
      if (read.unsupported) { setMessage(`Quillory can’t use that key. Try a letter, a number or a function key. ${kept}`); return }
      if (read.bare) { setMessage(`A hotkey needs Ctrl, Alt or Super, or ${chordText(read.chord)} would stop working in every other app. ${kept}`); return }
      save(read.chord)
    }
    const onDown = (event) => {
      ignoreClick.current = !!button.current?.contains(event.target)
      stop()
    }
    window.addEventListener('keydown', onKey, true)
    window.addEventListener('mousedown', onDown, true)
    window.addEventListener('blur', stop)
    return () => {
      window.removeEventListener('keydown', onKey, true)
      window.removeEventListener('mousedown', onDown, true)
      window.removeEventListener('blur', stop)
    }
  }, [mode]) // eslint-disable-line react-hooks/exhaustive-deps

  const start = () => {
    if (ignoreClick.current) { ignoreClick.current = false; return }
    if (mode !== 'idle') return
    setMessage(null)
    setMode('listening')
  }

  const chord = shown !== undefined ? shown : saved
  const help = which === 'paste' && !saved ? `${row.help} Try Ctrl+Alt+P.` : row.help
  return (
    <>
      <SettingRow title={row.title} help={help}>
        <span className="hotkey-keys" aria-live="polite">
          {mode === 'listening' ? 'Press the keys you want. Esc cancels.'
            : chord ? <ChordKeys chord={chord} /> : <span className="not-set">Not set</span>}
        </span>
        <button ref={button} type="button" className="btn" aria-label={`${saved ? 'Change' : 'Set'} ${row.name}`}
          aria-disabled={mode !== 'idle' || undefined} onClick={start}>{saved ? 'Change' : 'Set…'}</button>
        {which === 'paste' && saved && mode !== 'listening' && (
          <button type="button" className="btn" aria-label={`Turn off ${row.name}`} aria-disabled={mode === 'saving' || undefined}
            onClick={() => { if (mode === 'idle') save(null) }}>Turn off</button>
        )}
      </SettingRow>
      {message && <ProblemBanner>{message}</ProblemBanner>}
      {failure && mode === 'idle' && <ProblemBanner announce={false}>{failureText(which, failure)}</ProblemBanner>}
    </>
  )
}
