// The Editor page: defaults for new notes (face and size), spell check,
// smart typography, and which tools the formatting toolbar shows.
import { useState } from 'react'
import { editorToolIds } from '../editor/preferences.js'
import { reads, setEditorPreferences } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { faceOptionValue } from '../toolbar/FontControls.jsx'
import { fontAvailabilityNote, fontFamilyName, useFontChoices } from '../toolbar/fonts.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel, SwitchControl } from './controls.jsx'
import { useSavedSetting } from './useSavedSetting.js'

const SIZE_MIN = 6
const SIZE_MAX = 96
const SIZE_DEFAULT = 15

/** The size a typed text saves: null for no number, else rounded and held between 6 and 96. */
export function sizeFromText(text) {
  const n = Number(String(text).trim())
  if (String(text).trim() === '' || !Number.isFinite(n)) return null
  return Math.min(SIZE_MAX, Math.max(SIZE_MIN, Math.round(n)))
}

function EditorToggleRow({ label, saved, patch, prefs }) {
  const { value, choose, problem } = useSavedSetting({
    saved,
    save: (on) => setEditorPreferences({ patch: patch(on) }),
    onSaved: (answer) => { prefs.replace(answer); return null },
  })
  return (
    <>
      <SettingRow title={label}>
        <SwitchControl label={label} on={!!value} disabled={value === undefined} onChange={choose} />
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
    </>
  )
}

function DefaultFaceRow({ prefs, value }) {
  const fonts = useFontChoices()
  const face = useSavedSetting({
    saved: value?.fontFace,
    save: (fontFace) => setEditorPreferences({ patch: { fontFace } }),
    onSaved: (answer) => { prefs.replace(answer); return null },
  })
  const chosen = face.value ?? ''
  const note = fontAvailabilityNote(chosen, fonts.choices, fonts.read.status === 'ready')
  return (
    <>
      <SettingRow title="Default font face" help="Used when the capture box is empty. Fonts stay on this PC.">
        <select className="tselect font" aria-label="Default font face" disabled={value === null}
          value={faceOptionValue(chosen, fonts.choices)} onChange={(e) => face.choose(e.target.value)}>
          <option value="">Default</option>
          {note && <option value={chosen}>{`${fontFamilyName(chosen)} — not installed`}</option>}
          {fonts.choices.map((c) => <option key={c.value} value={c.value}>{c.name}</option>)}
        </select>
      </SettingRow>
      {note && <p className="settings-note">{note}</p>}
      {fonts.read.status === 'failed' && <LoadFailureBanner what="installed fonts" message={fonts.read.error.message} onRetry={fonts.refetch} />}
      {face.problem && <ProblemBanner>{face.problem}</ProblemBanner>}
    </>
  )
}

export function EditorPage() {
  const prefs = useQuery(reads.editorPreferences(), ['settings'])
  const ready = prefs.read.status === 'ready'
  const value = ready ? prefs.read.value : null
  const [typed, setTyped] = useState(null)
  const size = useSavedSetting({
    saved: value?.fontSize,
    save: (fontSize) => setEditorPreferences({ patch: { fontSize } }),
    onSaved: (answer) => { prefs.replace(answer); return null },
  })
  const commit = () => {
    if (typed == null) return
    const next = sizeFromText(typed)
    setTyped(null)
    if (next != null && next !== value?.fontSize) size.choose(next)
  }
  const hidden = new Set(value?.hiddenTools ?? [])
  return (
    <SettingsPanel title="Editor" lead="Defaults for new notes. Existing notes keep their formatting.">
      {prefs.read.status === 'failed' && <LoadFailureBanner what="editor preferences" message={prefs.read.error.message} onRetry={prefs.refetch} />}
      {prefs.read.status === 'loading' && <p role="status" className="settings-note">Loading editor preferences…</p>}
      <DefaultFaceRow prefs={prefs} value={value} />
      <SettingRow title="Default font size" help="6 to 96 pixels. Press Enter or leave the field to save.">
        <input className="tfield" type="number" min={SIZE_MIN} max={SIZE_MAX} step={1} aria-label="Default font size" disabled={!ready}
          value={typed ?? size.value ?? SIZE_DEFAULT} onChange={(e) => setTyped(e.target.value)} onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') { e.preventDefault(); commit() }
            if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setTyped(null) }
          }} />
      </SettingRow>
      {size.problem && <ProblemBanner>{size.problem}</ProblemBanner>}
      <EditorToggleRow label="Spell check" saved={value?.spellCheck} patch={(on) => ({ spellCheck: on })} prefs={prefs} />
      <EditorToggleRow label="Smart typography" saved={value?.smartTypography} patch={(on) => ({ smartTypography: on })} prefs={prefs} />
      <p className="settings-note row-note">Curly quotes, real dashes, and ellipses while typing. Code and addresses stay literal. Backspace undoes the last conversion.</p>
      <details className="tool-list">
        <summary>Toolbar tools</summary>
        <p className="settings-note">Hidden tools keep their keyboard shortcuts.</p>
        {editorToolIds.map((tool) => (
          <EditorToggleRow key={tool.id} label={tool.name} saved={value ? !hidden.has(tool.id) : undefined}
            patch={(on) => ({ tool: tool.id, visible: on })} prefs={prefs} />
        ))}
      </details>
    </SettingsPanel>
  )
}
