// The theme shelf: the themes the shelf offers, each with a picture in the
// current mode, and Get (a built-in theme to add) or Install (a package to
// download and check as an import is). A package whose id is taken goes on
// to the import question instead.
import { useEffect, useRef, useState } from 'react'
import { loadInstalledThemes } from '../shell/appearance.js'
import { themeCancelImport, themeInstall, themeShelfAdd, themeShelfList, themeShelfPrepare, themeShelfThumb } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { readyText, shelfLeadText, wrapIndex } from './theme_actions_text.js'
import { THEME_SHELF_HOST } from './theme_list.js'
import { ShelfCard } from './ShelfCard.jsx'

const messageOf = (error) => error?.message ?? String(error)

// The shelf's pictures for one mode, as object URLs revoked when the list's
// themes, the mode or the dialog go. Each is fetched once per mode and id:
// taking a theme changes its entry's state, not the themes listed.
function usePictures(entries, mode) {
  const [pictures, setPictures] = useState({})
  const ids = entries ? JSON.stringify(entries.map((entry) => entry.id)) : null
  useEffect(() => {
    if (ids === null) return undefined
    let live = true
    const made = []
    setPictures({})
    for (const id of JSON.parse(ids)) {
      themeShelfThumb({ id, mode })
        .then((bytes) => {
          if (!live) return
          const url = URL.createObjectURL(new Blob([bytes], { type: 'image/webp' }))
          made.push(url)
          setPictures((all) => ({ ...all, [id]: url }))
        })
        .catch(() => {})
    }
    return () => {
      live = false
      for (const url of made) URL.revokeObjectURL(url)
    }
  }, [ids, mode])
  return pictures
}

export function ThemeShelfDialog({ mode, onClose, onCollision }) {
  const [list, setList] = useState({ status: 'loading' })
  const [tries, setTries] = useState(0)
  const [taking, setTaking] = useState(null)
  const [status, setStatus] = useState(null)
  const [problem, setProblem] = useState(null)
  const takingNow = useRef(false)
  const live = useRef(true)
  const closeButton = useRef(null)
  const listBox = useRef(null)
  const entries = list.status === 'ready' ? list.entries : null
  const pictures = usePictures(entries, mode)

  useEffect(() => () => { live.current = false }, [])
  useEffect(() => {
    let current = true
    setList({ status: 'loading' })
    themeShelfList()
      .then((rows) => { if (current) setList({ status: 'ready', entries: rows }) })
      .catch((error) => { if (current) setList({ status: 'failed', message: messageOf(error) }) })
    return () => { current = false }
  }, [tries])

  const retry = () => {
    closeButton.current?.focus()
    setTries((n) => n + 1)
  }
  const settle = (id, state) =>
    setList((l) => (l.status === 'ready' ? { ...l, entries: l.entries.map((e) => (e.id === id ? { ...e, state } : e)) } : l))
  const focusCard = (id) => setTimeout(() => {
    const card = [...(listBox.current?.querySelectorAll('[data-shelf]') ?? [])].find((el) => el.dataset.shelf === id)
    card?.focus()
  }, 0)

  const take = async (entry) => {
    if (takingNow.current) return
    takingNow.current = true
    setTaking(entry.id)
    setStatus(null)
    setProblem(null)
    try {
      let name = entry.name
      if (entry.catalog) {
        await themeShelfAdd({ id: entry.id })
        await loadInstalledThemes()
        if (live.current) settle(entry.id, 'added')
      } else {
        const prepared = await themeShelfPrepare({ id: entry.id })
        if (prepared.preview.collision) {
          if (live.current) onCollision(prepared)
          else themeCancelImport({ ticket: prepared.ticket }).catch(() => {})
          return
        }
        const installed = await themeInstall({ ticket: prepared.ticket, policy: 'reject' })
        name = installed.name
        await loadInstalledThemes()
        if (live.current) settle(entry.id, 'installed')
      }
      if (live.current) {
        setStatus(readyText(name))
        focusCard(entry.id)
      }
    } catch (error) {
      if (live.current) setProblem(messageOf(error))
    } finally {
      takingNow.current = false
      if (live.current) setTaking(null)
    }
  }

  const close = () => { if (!takingNow.current) onClose() }
  // The arrows move among the cards' buttons; a card holding the focus
  // takes its place just before its own buttons.
  const onListKey = (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return
    const focused = document.activeElement
    const items = [...listBox.current.querySelectorAll('[data-shelf], [data-shelf] button')]
      .filter((el) => el.tagName === 'BUTTON' || el === focused)
    const at = items.indexOf(focused)
    if (at < 0) return
    const to = wrapIndex(event.key, at, items.length)
    if (to === undefined) return
    event.preventDefault()
    items[to].focus()
  }

  return (
    <DialogFrame title="Get more themes" width={640} busy={taking !== null} onCancel={close} focus={closeButton.current ?? undefined}>
      <div className="body">
        <p className="shelf-lead">{shelfLeadText(THEME_SHELF_HOST)}</p>
        {list.status === 'loading' && <p role="status">Checking the shelf…</p>}
        {list.status === 'failed' && (
          <>
            <p role="alert">{list.message}</p>
            <button type="button" className="btn shelf-retry" onClick={retry}>Try again</button>
          </>
        )}
        {entries && entries.length === 0 && <p>The shelf is empty right now.</p>}
        {entries && entries.length > 0 && (
          // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions
          <ul ref={listBox} className="tiles shelf" aria-label="Themes on the shelf" onKeyDown={onListKey}>
            {entries.map((entry) => (
              <ShelfCard key={entry.id} theme={entry} picture={pictures[entry.id]} working={taking !== null}
                taking={taking === entry.id} onTake={() => take(entry)} />
            ))}
          </ul>
        )}
        {status && <p role="status">{status}</p>}
        {problem && <p role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton ref={closeButton} busy={taking !== null} onClick={close}>Close</DialogButton>
      </div>
    </DialogFrame>
  )
}
