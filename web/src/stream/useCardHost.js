// The card host: the note actions (card/note_actions.js) over the list's
// row cache, rows, editing and focus. It keeps one identity for the life
// of the list (cards are memoised on it); each call reads the list's
// newest state, handed in as `state` on every render.
import { useMemo, useRef } from 'react'
import { createClaudeActions } from '../card/claude_actions.js'
import { cardDocCache } from '../card/doc_view.jsx'
import { dropHeldTyping, holdTyping } from '../card/held_typing.js'
import { createNoteActions } from '../card/note_actions.js'
import { createVaultActions } from '../card/vault_actions.js'
import { markedSelection, pageSelection } from './claude_selection.js'
import { NOT_IN_STREAM } from './stream_texts.js'

/**
 * `peek`: useSealedPeek's reveal and copy. `state`: {rows, stackName, stacks, stackId, smart, select, say, settle,
 * indexOfId, editing, onTag, onManageTags, renameTag, current, list} (current: the id of the
 * focused card; list: a ref to the list's element).
 */
export function useCardHost({ cache, focusCard, setEditing, editorHandle, peek, state }) {
  const latest = useRef({})
  latest.current = state
  const latestPeek = useRef(peek)
  latestPeek.current = peek
  return useMemo(() => {
    const now = () => latest.current
    const readyNote = (id) => {
      const hydrated = cache.get(id)
      return hydrated?.status === 'ready' ? hydrated.row : null
    }
    const vaultActions = createVaultActions({
      say: (notice) => now().say(notice),
      stamp: () => cache.stamp(),
      land: (note, stamp) => cache.land(note, stamp),
      cachedNote: readyNote,
      editing: (id) => (now().editing?.id === id && editorHandle.current?.noteId === id ? editorHandle.current : null),
      endEditing: (id) => setEditing((e) => (e?.id === id ? null : e)),
      focusCard,
      peek: { reveal: (id) => latestPeek.current.reveal(id), copy: (id, secretOnly) => latestPeek.current.copy(id, secretOnly) },
    })
    const claudeActions = createClaudeActions({
      say: (notice) => now().say(notice),
      stamp: () => cache.stamp(),
      land: (note, stamp) => cache.land(note, stamp),
      focusCard,
    })
    // Claude's question: what is selected, in the card being edited or in one drawn card.
    const claudeSelection = async () => {
      if (now().editing) {
        if (!(await now().settle({}))) return null
        const handle = editorHandle.current
        const picked = handle?.selected?.()
        return picked ? markedSelection(handle.noteId, picked.document, picked.from, picked.to) : null
      }
      const documentOf = (id) => {
        const body = readyNote(id)?.body
        return body ? { html: body.html, document: cardDocCache.document(id, body.html) } : null
      }
      return pageSelection(window.getSelection(), now().list?.current ?? null, documentOf, null)
    }
    return createNoteActions({
      say: (notice) => now().say(notice),
      stamp: () => cache.stamp(),
      land: (note, stamp) => cache.land(note, stamp),
      cachedNote: readyNote,
      rows: () => now().rows,
      stackName: () => now().stackName,
      stacks: () => now().stacks ?? [],
      currentStackId: () => now().stackId,
      isSmart: () => !!now().smart,
      settle: async (id) => ((await now().settle({}, id)) ? 'saved' : 'refused'),
      endEditing: (id) => setEditing((e) => (e?.id === id ? null : e)),
      focusCard,
      isCurrentCard: (id) => now().current === id,
      passThrough: {
        select: (id, shift) => now().select(id, shift),
        focusCard,
        reveal: (id) => (now().indexOfId.has(id) ? focusCard(id) : now().say({ tone: 'done', text: NOT_IN_STREAM })),
        edit: async (id, point = null) => {
          if (readyNote(id)?.body == null || now().editing?.id === id) return
          holdTyping(id)
          if (!(await now().settle({ end: true }))) { dropHeldTyping(); return }
          setEditing({ id, point })
        },
        doneEditing: (id, focus = true) => {
          setEditing((e) => (e?.id === id ? null : e))
          if (focus !== false) focusCard(id)
        },
        editor: (handle) => { editorHandle.current = handle },
        saving: () => {
          const stamp = cache.stamp()
          return (row) => cache.land(row, stamp)
        },
        showTag: (name) => now().onTag(name),
        manageTags: (name) => now().onManageTags?.(name),
        renameTag: (noteId, tag) => now().renameTag(noteId, tag),
        ...vaultActions,
        ...claudeActions,
        claudeSelection,
      },
    })
  }, [cache, focusCard, setEditing, editorHandle])
}
