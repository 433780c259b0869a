// The Font group's controls: the face list (with the installed fonts' state
// and its Retry), the text style list, A− and A+ and the size field.
import { useState } from 'react'
import { fontAvailabilityNote, fontFamilyName } from './fonts.js'
import { keepSelection } from './popovers.jsx'

export const LOADING_FONTS = 'Loading installed fonts…'
export const FONTS_FAILED = 'Installed fonts unavailable. Bundled fonts are still available.'

const SIZE_MIN = 6
const SIZE_MAX = 96

/** The size a typed text sets: a whole number of pixels from 6 to 96, or null for no number. */
export function sizeFromDraft(text) {
  const trimmed = String(text ?? '').trim()
  if (trimmed === '') return null
  const n = Number(trimmed)
  if (!Number.isFinite(n)) return null
  return Math.min(SIZE_MAX, Math.max(SIZE_MIN, Math.round(n)))
}

const textStyles = [['p', 'Normal text', 0], ['h1', 'Heading 1', 1], ['h2', 'Heading 2', 2], ['h3', 'Heading 3', 3]]

/** The option the face list shows for a face: the matching choice's value, else the face itself. */
export function faceOptionValue(face, choices) {
  if (!face) return ''
  const family = fontFamilyName(face).toLowerCase()
  return choices.find((c) => c.name.toLowerCase() === family)?.value ?? face
}

/** The font face list's options beyond "Default": the missing face, the loading or failure note, the choices. */
export function FaceOptions({ face, fonts }) {
  const { choices, read } = fonts
  const missing = face && fontAvailabilityNote(face, choices, read.status === 'ready')
  return (
    <>
      {missing && <option value={face}>{`${fontFamilyName(face)} — ${read.status === 'ready' ? 'not installed' : 'not checked'}`}</option>}
      {read.status === 'loading' && <option disabled value="#loading">{LOADING_FONTS}</option>}
      {read.status === 'failed' && <option disabled value="#failed">{FONTS_FAILED}</option>}
      {choices.map((c) => <option key={c.value} value={c.value}>{c.name}</option>)}
    </>
  )
}

export function FontControl({ kind, state, idle, fonts, roving, act, afterChoice }) {
  const [draft, setDraft] = useState(null)
  const disabled = idle || undefined
  const rove = (id) => ({ 'data-roving': '', 'data-tool': id, tabIndex: roving === id ? 0 : -1 })
  if (kind === 'face') {
    const note = fontAvailabilityNote(state.face, fonts.choices, fonts.read.status === 'ready')
    const title = note ?? (fonts.read.status === 'loading' ? LOADING_FONTS : fonts.read.status === 'failed' ? FONTS_FAILED : 'Font face')
    return (
      <>
        <select className="tselect font" aria-label="Font face" title={title} aria-disabled={disabled} {...rove('face')}
          value={faceOptionValue(state.face, fonts.choices)}
          onChange={(e) => { act((ed) => ed.chain().focus().setFontFace(e.target.value || null).run()); afterChoice?.() }}>
          <option value="">Default</option>
          <FaceOptions face={state.face} fonts={fonts} />
        </select>
        {fonts.read.status === 'failed' && (
          <button type="button" className="tbtn" aria-label="Retry installed fonts" title="Retry installed fonts"
            onMouseDown={keepSelection} onClick={fonts.refetch} {...rove('retryFonts')}>↻</button>
        )}
      </>
    )
  }
  if (kind === 'textStyle') {
    return (
      <select className="tselect" aria-label="Text style" title="Text style (Ctrl+Alt+0 to 3)" aria-disabled={disabled} {...rove('textStyle')}
        value={state.blockStyle}
        onChange={(e) => {
          const level = textStyles.find(([v]) => v === e.target.value)?.[2]
          if (level !== undefined) act((ed) => ed.chain().focus().setBlockStyle(level).run())
          afterChoice?.()
        }}>
        {textStyles.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
        <option value="code" disabled hidden={state.blockStyle !== 'code'}>Code block</option>
        <option value="mixed" disabled hidden={state.blockStyle !== 'mixed'}>Mixed</option>
      </select>
    )
  }
  if (kind === 'smaller' || kind === 'larger') {
    const label = kind === 'smaller' ? 'Smaller text' : 'Larger text'
    const step = kind === 'smaller' ? -1 : 1
    return (
      <button type="button" className="tbtn text" aria-label={label} title={label} aria-disabled={disabled} {...rove(kind)}
        onMouseDown={keepSelection}
        onClick={() => act((ed) => ed.chain().focus().setTextSize(`${sizeFromDraft(state.size + step)}px`).run())}>
        {/* Drawn by the sheet from the attribute, so the control's name stays its label. */}
        <span className="tglyph" data-glyph={kind === 'smaller' ? 'A−' : 'A+'} aria-hidden="true" />
      </button>
    )
  }
  // The size field.
  const apply = () => {
    const size = sizeFromDraft(draft)
    setDraft(null)
    if (size !== null) act((ed) => ed.chain().focus().setTextSize(`${size}px`).run())
    afterChoice?.()
  }
  return (
    <input
      className="tfield" type="text" inputMode="numeric" aria-label="Font size in pixels" title="Font size in pixels"
      aria-disabled={disabled} readOnly={idle} {...rove('size')}
      value={draft ?? String(state.size)}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => setDraft(null)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault()
          if (draft !== null && draft.trim() !== '') apply()
        } else if (e.key === 'Escape') {
          e.preventDefault()
          e.stopPropagation()
          setDraft(null)
          act((ed) => ed.commands.focus())
        }
      }}
    />
  )
}
