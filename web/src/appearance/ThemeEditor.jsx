// The theme editor: a copy of a theme with the user's own name and credits.
// Each pause in editing the tokens asks the back end to check them; only its
// answer's style text reaches the preview, adopted as a sheet, and a theme
// is saved only while the preview shows exactly the tokens being saved.
import { useEffect, useRef, useState } from 'react'
import { capChars } from '../format/chars.js'
import { loadInstalledThemes, installedSheetText } from '../shell/appearance.js'
import { themeEditPreview, themeEditSave } from '../shell/commands.js'
import { editorStart, isHexColor, modeTokens, tokenLabel, withAuthorField } from './theme_actions_text.js'
import { ThemePreview } from './ThemePreview.jsx'

const CHECK_DELAY_MS = 120
const FONTS = ['Inter', 'Arial', 'Georgia', 'Kalam', 'Patrick Hand', 'Space Grotesk', 'JetBrains Mono', 'Courier New', 'serif', 'sans-serif', 'monospace']
const MODES = [{ value: 'light', text: 'Light' }, { value: 'dark', text: 'Dark' }]

function TokenRow({ name, value, onChange }) {
  const label = tokenLabel(name)
  return (
    <div className="theme-token">
      <span>{label}</span>
      {isHexColor(value) && (
        <input type="color" aria-label={`${label} color`} value={value.toLowerCase()} onChange={(e) => onChange(e.target.value)} />
      )}
      <input type="text" aria-label={label} value={value} spellCheck={false}
        list={name.startsWith('--font-') ? 'theme-font-options' : undefined} onChange={(e) => onChange(e.target.value)} />
    </div>
  )
}

function Field({ label, value, onChange, max }) {
  return (
    <label>
      {label}
      <input type="text" value={value ?? ''} spellCheck={false}
        onChange={(e) => onChange(max == null ? e.target.value : capChars(e.target.value, max))} />
    </label>
  )
}

export function ThemeEditor({ source, onClose, onSaved }) {
  const [start] = useState(() => editorStart(source))
  const [manifest, setManifest] = useState(start.manifest)
  const [folder, setFolder] = useState(start.folder)
  const [mode, setMode] = useState('light')
  const [preview, setPreview] = useState(() => ({ css: source.css, problem: null, key: JSON.stringify(source.manifest.tokens) }))
  const [saving, setSaving] = useState(false)
  const [saveError, setSaveError] = useState(null)
  const savingNow = useRef(false)
  const asked = useRef(0)

  const tokens = manifest.tokens ?? { light: {}, dark: {} }
  const key = JSON.stringify(tokens)
  const current = preview.key === key

  useEffect(() => {
    if (preview.key === key) return undefined
    const mine = ++asked.current
    const timer = setTimeout(() => {
      themeEditPreview({ ticket: source.ticket, manifest: { ...source.manifest, tokens } })
        .then((answer) => { if (asked.current === mine) setPreview({ css: answer.css, problem: null, key }) })
        .catch((error) => {
          if (asked.current === mine) setPreview((last) => ({ css: last.css, problem: error?.message ?? String(error), key }))
        })
    }, CHECK_DELAY_MS)
    return () => { clearTimeout(timer); asked.current++ }
  }, [key]) // eslint-disable-line react-hooks/exhaustive-deps

  const setToken = (name, value) => setManifest((m) => {
    const all = m.tokens ?? { light: {}, dark: {} }
    const inMode = mode === 'dark' ? 'dark' : 'light'
    return { ...m, tokens: { ...all, [inMode]: { ...(all[inMode] ?? {}), [name]: value } } }
  })
  const setField = (field) => (value) => setManifest((m) => ({ ...m, [field]: value }))
  const setAuthor = (field) => (value) => setManifest((m) => ({ ...m, author: withAuthorField(m.author ?? {}, field, value) }))

  const canSave = current && !preview.problem && !saving
  const save = async () => {
    if (savingNow.current || !canSave) return
    savingNow.current = true
    setSaving(true)
    setSaveError(null)
    try {
      const entry = await themeEditSave({ ticket: source.ticket, manifest, newId: folder })
      await loadInstalledThemes()
      onSaved(entry)
    } catch (error) {
      setSaveError(error?.message ?? String(error))
    } finally {
      savingNow.current = false
      setSaving(false)
    }
  }

  const statusText = !current ? 'Checking colors…'
    : preview.problem ? 'The last valid preview stays visible.' : 'Contrast passes in Light and Dark.'
  const modeName = mode === 'dark' ? 'Dark' : 'Light'
  const author = manifest.author ?? {}

  return (
    <section className="theme-editor" aria-label="Theme editor">
      <div className="theme-editor-heading">
        <div>
          <h3>Make it yours</h3>
          <p>{`Start with ${source.manifest.name}. Save a separate theme with your own name and credits.`}</p>
        </div>
        <button type="button" className="btn" disabled={saving} onClick={onClose}>Close editor</button>
      </div>
      <div className="theme-editor-layout">
        <div className="theme-editor-preview">
          <div className="segmented" role="group" aria-label="Preview mode">
            {MODES.map((m) => (
              <button key={m.value} type="button" className="btn" aria-pressed={mode === m.value} onClick={() => setMode(m.value)}>{m.text}</button>
            ))}
          </div>
          <ThemePreview theme={source.manifest.id} mode={mode} installedCss={installedSheetText(preview.css)} />
          <p className="theme-note" role="status">{statusText}</p>
          {preview.problem && <p className="theme-note" role="alert">{preview.problem}</p>}
        </div>
        <div className="theme-editor-fields">
          <fieldset disabled={saving}>
            <legend>{`Colors, type, and shape · ${modeName}`}</legend>
            {modeTokens(tokens, mode).map(([name, value]) => (
              <TokenRow key={`${mode}${name}`} name={name} value={value} onChange={(v) => setToken(name, v)} />
            ))}
          </fieldset>
          <datalist id="theme-font-options">{FONTS.map((f) => <option key={f} value={f} />)}</datalist>
        </div>
      </div>
      <fieldset className="theme-editor-metadata" disabled={saving}>
        <legend>Your theme</legend>
        <Field label="Name" value={manifest.name} max={120} onChange={setField('name')} />
        <Field label="Folder name" value={folder} max={40} onChange={setFolder} />
        <Field label="Author" value={author.name} max={120} onChange={setAuthor('name')} />
        <Field label="Email (optional)" value={author.email} onChange={setAuthor('email')} />
        <Field label="Website (optional)" value={author.website} onChange={setAuthor('website')} />
        <Field label="Version" value={manifest.version} onChange={setField('version')} />
        <Field label="Date" value={manifest.date} onChange={setField('date')} />
        <Field label="Description" value={manifest.description} onChange={setField('description')} />
        <Field label="License" value={manifest.license} onChange={setField('license')} />
      </fieldset>
      {saveError && <p className="lead" role="alert">{saveError}</p>}
      <div className="theme-actions">
        <button type="button" className="btn btn-primary" disabled={!canSave} onClick={save}>{saving ? 'Saving…' : 'Save as new theme'}</button>
      </div>
    </section>
  )
}
