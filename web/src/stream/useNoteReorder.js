// Manual reordering of notes: a drop before or after a target, or a step
// up or down within the note's pin group; sent once the open edit has
// settled, and told in a notice either way.
import { useCallback } from 'react'
import { noteReorder } from '../shell/commands.js'
import { problemText } from './card_host.js'
import { reorderBefore, stepTarget } from './ReorderHandle.jsx'

export function useNoteReorder({ rows, settle, stackId, say }) {
  const reorder = useCallback(async (id, target, after) => {
    const beforeId = reorderBefore(rows, id, target, after)
    if (beforeId === undefined) return
    if (!(await settle())) return
    try {
      await noteReorder({ stackId, id, beforeId })
      say({ tone: 'done', text: 'Note order saved.' })
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t reorder the note.', error) })
    }
  }, [rows, settle, stackId, say])
  const step = useCallback((id, direction) => {
    const drop = stepTarget(rows, id, direction)
    if (drop) reorder(id, drop.target, drop.after)
  }, [rows, reorder])
  return { reorder, step }
}
