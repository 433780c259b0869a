// Copying a note in a chosen form: the four forms as menu items (inside the
// card's More menu, or under the foot's "Copy…" button), each built by the
// back end in one call. Plain text, Markdown and the text for an AI
// assistant go through the card host's copy, which says so; rich text is
// written here, painted with the theme the window shows.
import { useEffect, useRef, useState } from 'react'
import { copyNoteFormats } from '../shell/commands.js'
import { readExportPalette } from '../settings/export_palette.js'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { copyForAiText, copyRichText, hasRichClipboard } from './card_text.js'

/** The copy forms, in order: [id, label]. */
export const COPY_FORMATS = Object.freeze([
  ['plain', 'Plain text'],
  ['markdown', 'Markdown'],
  ['ai', 'Copy for AI'],
  ['html', 'Rich text'],
])
export const RICH_TEXT_UNAVAILABLE = 'Rich text copy is unavailable. Choose Markdown or plain text.'
const FOOT_MENU_WIDTH = 220

// A label that already says "Copy" is its own title.
const titleOf = (label) => (label.startsWith('Copy ') ? label : `Copy ${label}`)

/** Copies note `noteId` in `form` through `host`; throws an error whose message says why it did not. */
export async function copyNoteAs(noteId, form, host) {
  if (form === 'html') {
    if (!hasRichClipboard()) throw new Error(RICH_TEXT_UNAVAILABLE)
    await copyRichText(copyNoteFormats({ noteId, palette: readExportPalette() }))
    return
  }
  const formats = await copyNoteFormats({ noteId, palette: null })
  if (form === 'ai') await host.copy(copyForAiText(formats.ai, host.stackName()), 'Copied for AI.')
  else await host.copy(formats[form], 'Copied.')
}

/** The four forms as menu items; `close(refocus)` once a copy is done. */
export function CopyFormatMenu({ noteId, host, close }) {
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const first = useRef(null)
  useEffect(() => { first.current?.focus() }, [])

  const choose = async (form) => {
    if (busy) return
    setBusy(true)
    setError(null)
    try {
      await copyNoteAs(noteId, form, host)
      close(true)
    } catch (failure) {
      setError(failure?.message ?? String(failure))
    } finally {
      setBusy(false)
    }
  }
  return (
    <>
      {COPY_FORMATS.map(([form, label], i) => (
        <button key={form} ref={i === 0 ? first : undefined} type="button" className="chip" role="menuitem" tabIndex={-1}
          title={titleOf(label)} disabled={busy} onClick={() => choose(form)}>{label}</button>
      ))}
      {busy && <p role="status" className="menu-note">Copying…</p>}
      {error && <p role="alert" className="menu-note is-problem">{error}</p>}
    </>
  )
}

/** The card foot's "Copy…" button and the copy-format menu under it. */
export function CopyButton({ noteId, host }) {
  const [place, setPlace] = useState(null)
  const button = useRef(null)
  const close = (refocus) => {
    setPlace(null)
    if (refocus && button.current?.isConnected) button.current.focus()
  }
  return (
    <>
      <button ref={button} type="button" className="btn foot-action" title="Choose a copy format" aria-haspopup="menu"
        aria-expanded={place != null}
        onClick={(e) => (place ? setPlace(null) : setPlace(placeUnderAnchor(e.currentTarget, FOOT_MENU_WIDTH)))}>Copy…</button>
      {place && (
        <AnchoredPopover open={place} close={close} label="Copy format" role="menu" width={FOOT_MENU_WIDTH}
          onKeyDown={(e, el) => moveMenuFocus(e, el)}>
          <div className="menu-items">
            <CopyFormatMenu noteId={noteId} host={host} close={close} />
          </div>
        </AnchoredPopover>
      )}
    </>
  )
}
