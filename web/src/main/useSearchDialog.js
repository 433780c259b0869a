// The search dialog and the notes it leads to. Ctrl+K or the title bar
// opens it, and focus goes back where it was when it closes. A hit is
// revealed in its stack (an archived stack is brought back first); the
// search text can be popped as a note into the current stack. A note
// another part of the program asks the window to open is revealed the same
// way, closing the search if it is open.
import { useCallback, useEffect, useRef, useState } from 'react'
import { noteCreate, notesByIds, stackUnarchive } from '../shell/commands.js'
import { STACK_PANEL_ID } from './tab_logic.js'
import { useOpenNoteRequests } from './window_handle.js'

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

/**
 * `choose(stackId)` shows a stack (false when it could not); `aimAt` and
 * `clearReveal` set and drop the note the stream is asked to reveal;
 * `hideSettings` closes the settings screen, focus left alone.
 */
export function useSearchDialog({ stacks, stacksQ, current, choose, aimAt, clearReveal, hideSettings, importShows = false }) {
  const [searchOpen, setSearchOpen] = useState(false)
  const searchBack = useRef(null)

  const revealNote = useCallback(async (note, back) => {
    hideSettings()
    const ok = await choose(note.stackId)
    if (!ok) { back?.focus?.(); return }
    aimAt({ stackId: note.stackId, noteId: note.id })
    setTimeout(() => {
      if (document.activeElement && document.activeElement !== document.body) return
      ;(document.getElementById(STACK_PANEL_ID) ?? back)?.focus?.()
    }, 0)
  }, [choose, aimAt, hideSettings])

  useOpenNoteRequests(async (noteId) => {
    let notes
    try {
      notes = await notesByIds({ ids: [noteId] })
    } catch {
      return
    }
    const note = notes?.[0]
    if (!note) return
    const back = searchOpen ? searchBack.current : document.activeElement
    setSearchOpen(false)
    revealNote({ id: note.id, stackId: note.stackId }, back)
  })

  const openHit = useCallback(async (hit) => {
    if (hit.stackArchived) {
      try {
        const stack = await stackUnarchive({ id: hit.stackId })
        const list = [...(stacks ?? []).filter((s) => s.id !== stack.id), stack]
          .sort((a, b) => (a.sort - b.sort) || (a.id < b.id ? -1 : 1))
        stacksQ.replace(list)
      } catch (error) {
        return `Couldn’t bring back that note’s stack. ${error.message}`
      }
    }
    setSearchOpen(false)
    revealNote({ id: hit.noteId, stackId: hit.stackId }, searchBack.current)
    return null
  }, [stacks, stacksQ, revealNote])

  const popFromSearch = useCallback(async (text) => {
    if (!current) return 'There’s no open stack to pop into.'
    try {
      await noteCreate({
        stackId: current.id,
        new: { html: `<p>${escapeHtml(text)}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
      })
    } catch (error) {
      return `Couldn’t pop that. ${error.message}`
    }
    setSearchOpen(false)
    hideSettings()
    const back = searchBack.current
    setTimeout(() => (back?.isConnected ? back : document.getElementById('settings-button'))?.focus(), 0)
    return null
  }, [current, hideSettings])

  const openSearch = useCallback(() => {
    if (searchOpen) return
    searchBack.current = document.activeElement
    clearReveal()
    setSearchOpen(true)
  }, [searchOpen, clearReveal])
  const closeSearch = () => {
    setSearchOpen(false)
    const back = searchBack.current
    setTimeout(() => back?.focus?.(), 0)
  }

  useEffect(() => {
    const onKey = (event) => {
      if (event.key === 'k' && event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey && !event.isComposing) {
        if (importShows) return
        event.preventDefault()
        openSearch()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [openSearch, importShows])

  return { searchOpen, openSearch, closeSearch, openHit, popFromSearch }
}
