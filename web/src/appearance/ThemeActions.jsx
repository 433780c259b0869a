// The row of theme actions under the picker: edit the chosen theme into a
// new one, export it with its preview picture, import a package or folder,
// get more themes from the shelf, remove a theme and open its folder. One
// action runs at a time; each ticket the back end hands out is given back
// (installed, saved or cancelled) and never outlives the row.
import { useEffect, useRef, useState } from 'react'
import { loadInstalledThemes } from '../shell/appearance.js'
import {
  themeCancelImport, themeEditBegin, themeEditCancel, themeExport, themeInstall, themeOpenFolder, themePickImport,
  themeReferences, themeRemove,
} from '../shell/commands.js'
import { builtInThemes, shelfBuiltInThemes } from './theme_list.js'
import { ImportThemeDialog } from './ImportThemeDialog.jsx'
import { RemoveThemeDialog } from './RemoveThemeDialog.jsx'
import { ThemeEditor } from './ThemeEditor.jsx'
import { ThemeShelfDialog } from './ThemeShelfDialog.jsx'
import { readyText, removedText } from './theme_actions_text.js'
import { renderThemePreviewPng } from './theme_preview_png.js'

const messageOf = (error) => error?.message ?? String(error)
const quietly = (promise) => promise.catch(() => {})

export function ThemeActions({ selectedId, selected, added, shelf, mode, children }) {
  const [editing, setEditing] = useState(null)
  const [shelfOpen, setShelfOpen] = useState(false)
  const [importing, setImporting] = useState(null)
  const [removing, setRemoving] = useState(null)
  const [busy, setBusy] = useState(false)
  const [status, setStatus] = useState(null)
  const [problem, setProblem] = useState(null)
  const running = useRef(false)
  const shown = useRef(true)
  const tickets = useRef({ importing: null, editing: null })
  const getMore = useRef(null)

  // Whatever tickets remain when the row leaves the page are given back.
  useEffect(() => {
    shown.current = true
    return () => {
      shown.current = false
      const { importing: held, editing: edit } = tickets.current
      if (held) quietly(themeCancelImport({ ticket: held }))
      if (edit) quietly(themeEditCancel({ ticket: edit }))
    }
  }, [])

  const holdImport = (preview) => {
    const old = tickets.current.importing
    if (old && old !== preview?.ticket) quietly(themeCancelImport({ ticket: old }))
    tickets.current.importing = preview?.ticket ?? null
    setImporting(preview)
  }
  const holdEdit = (source) => {
    const old = tickets.current.editing
    if (old && old !== source?.ticket) quietly(themeEditCancel({ ticket: old }))
    tickets.current.editing = source?.ticket ?? null
    setEditing(source)
  }

  const exclusive = async (action) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    setStatus(null)
    setProblem(null)
    try {
      await action()
    } catch (error) {
      if (shown.current) setProblem(messageOf(error))
    } finally {
      running.current = false
      if (shown.current) setBusy(false)
    }
  }

  const editable = selected ?? added ?? [...builtInThemes, ...shelfBuiltInThemes].find((t) => t.id === selectedId) ?? null
  const removable = selected ?? added ?? null
  const legacy = Boolean(selected?.legacy)
  const shelfOn = shelf === true

  const edit = () => exclusive(async () => {
    const source = await themeEditBegin({ id: editable.id })
    if (!shown.current) { quietly(themeEditCancel({ ticket: source.ticket })); return }
    holdEdit(source)
  })
  const exportTheme = () => exclusive(async () => {
    const previewPng = await renderThemePreviewPng(editable.id)
    const done = await themeExport({ id: editable.id, previewPng })
    if (shown.current) setStatus(done ? `${editable.name} exported.` : 'Export canceled.')
  })
  const pick = (folder) => exclusive(async () => {
    const answer = await themePickImport({ folder })
    if (answer == null) return
    if (!shown.current) { quietly(themeCancelImport({ ticket: answer.ticket })); return }
    holdImport(answer)
  })
  const askRemove = () => exclusive(async () => {
    const references = await themeReferences({ id: removable.id })
    if (shown.current) setRemoving({ id: removable.id, name: removable.name, added: !selected && Boolean(added), references })
  })
  const openFolder = () => exclusive(() => themeOpenFolder({ id: selected.id }))
  const openShelf = () => {
    if (running.current || !shelfOn) return
    setStatus(null)
    setShelfOpen(true)
  }

  const install = (policy) => exclusive(async () => {
    const { ticket } = importing
    try {
      const entry = await themeInstall({ ticket, policy })
      await loadInstalledThemes()
      if (shown.current) setStatus(readyText(entry.name))
    } finally {
      tickets.current.importing = null
      quietly(themeCancelImport({ ticket }))
      if (shown.current) setImporting(null)
    }
  })
  const cancelImport = () => { if (!running.current) holdImport(null) }

  const remove = () => exclusive(async () => {
    const question = removing
    try {
      await themeRemove({ id: question.id })
    } finally {
      if (shown.current) setRemoving(null)
    }
    await loadInstalledThemes()
    if (shown.current) setStatus(removedText(question.added))
  })

  const closeShelf = () => {
    setShelfOpen(false)
    setTimeout(() => getMore.current?.focus(), 0)
  }
  const shelfCollision = (prepared) => {
    setShelfOpen(false)
    holdImport(prepared)
  }
  const saved = (entry) => {
    const { editing: ticket } = tickets.current
    tickets.current.editing = null
    if (ticket) quietly(themeEditCancel({ ticket }))
    setEditing(null)
    setStatus(readyText(entry.name))
  }
  const dialogOpen = importing !== null || removing !== null

  return (
    <>
      <div className="theme-actions">
        {children}
        <button type="button" className="btn" disabled={busy || editing !== null || !editable || legacy} onClick={edit}>Edit theme…</button>
        <button type="button" className="btn" disabled={busy || !editable || legacy} onClick={exportTheme}>Export theme…</button>
        <button type="button" className="btn" disabled={busy} onClick={() => pick(false)}>Import theme…</button>
        <button type="button" className="btn" disabled={busy} onClick={() => pick(true)}>Import theme folder…</button>
        <button ref={getMore} type="button" className="btn" disabled={busy || !shelfOn} style={shelf === false ? { opacity: 0.55 } : undefined}
          onClick={openShelf}>Get more themes…</button>
        {removable && <button type="button" className="btn" disabled={busy} onClick={askRemove}>Remove theme…</button>}
        {selected && <button type="button" className="btn" disabled={busy} onClick={openFolder}>Open theme folder</button>}
      </div>
      {status && <p className="lead" role="status">{status}</p>}
      {problem && !dialogOpen && <p className="lead" role="alert">{problem}</p>}
      {importing && (
        <ImportThemeDialog preview={importing.preview} busy={busy} problem={problem} onInstall={install} onCancel={cancelImport} />
      )}
      {removing && (
        <RemoveThemeDialog question={removing} busy={busy} problem={problem}
          onRemove={remove} onCancel={() => { if (!running.current) setRemoving(null) }} />
      )}
      {shelfOpen && <ThemeShelfDialog mode={mode} onClose={closeShelf} onCollision={shelfCollision} />}
      {editing && (
        <ThemeEditor source={editing} mode={mode} onClose={() => holdEdit(null)} onSaved={saved} />
      )}
    </>
  )
}

/** The added shelf built-in theme of an id, if the user added it. */
export const addedTheme = (id, installed) =>
  (installed?.added ?? []).includes(id) ? shelfBuiltInThemes.find((t) => t.id === id) ?? null : null
