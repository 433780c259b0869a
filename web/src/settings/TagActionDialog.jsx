// Renames, merges or deletes one tag; a rename onto a name another tag has
// turns into the offer to merge into that tag.
import { useId, useRef, useState } from 'react'
import { tagKey } from '../card/card_text.js'
import { tagDelete, tagListWithCounts, tagMerge, tagRename } from '../shell/commands.js'
import { DialogButton } from '../ui/DialogButton.jsx'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { notesCount } from './StacksPage.jsx'

const FINAL = 'This can’t be undone.'

export function mergeWords(source, target, count) {
  return count > 0
    ? `#${source} comes off ${notesCount(count)}, and #${target} goes on in its place. ${FINAL}`
    : `No note outside the Trash carries #${source}, so it just goes. ${FINAL}`
}

/** ask: {kind: 'rename'|'merge'|'delete', row: {tag, count}}; tags: every row; onDone({kind, name}). */
export function TagActionDialog({ ask, tags, onDone, onCancel }) {
  const { tag, count } = ask.row
  const others = tags.filter((r) => r.tag.id !== tag.id)
  const [name, setName] = useState(tag.name)
  const [conflict, setConflict] = useState(null) // {target, count}
  const [target, setTarget] = useState(others[0]?.tag.id ?? '')
  const [problem, setProblem] = useState(null)
  const [busy, setBusy] = useState(false)
  const cancelRef = useRef(null)
  const wordsId = useId()
  const problemId = useId()

  const kind = conflict ? 'conflict' : ask.kind
  const merge = async (intoTag) => {
    try {
      await tagMerge({ fromIds: [tag.id], intoId: intoTag.id })
      onDone({ kind: 'merge', name: intoTag.name })
    } catch (error) {
      setProblem(`Couldn’t merge #${tag.name}. ${error.message}`)
    }
  }

  const submit = async () => {
    if (busy) return
    setBusy(true)
    try {
      if (kind === 'rename') {
        const wanted = name.trim()
        if (wanted === '') { setProblem('A tag needs a name.'); return }
        if (wanted === tag.name) { onCancel(); return }
        try {
          const renamed = await tagRename({ id: tag.id, newName: wanted })
          onDone({ kind: 'rename', name: renamed?.name ?? wanted })
        } catch (error) {
          if (error.code !== 'tag_exists') { setProblem(`Couldn’t rename #${tag.name}. ${error.message}`); return }
          let fresh = null
          try { fresh = await tagListWithCounts() } catch { fresh = null }
          const other = fresh?.find((r) => r.tag.id !== tag.id && tagKey(r.tag.name) === tagKey(wanted))
          if (!other) { setProblem(`Couldn’t rename #${tag.name}. ${error.message}`); return }
          const mine = fresh.find((r) => r.tag.id === tag.id)
          setProblem(null)
          setConflict({ target: other.tag, count: mine?.count ?? count })
          setTimeout(() => cancelRef.current?.focus(), 0)
        }
      } else if (kind === 'conflict') {
        await merge(conflict.target)
      } else if (kind === 'merge') {
        const into = others.find((r) => r.tag.id === target)?.tag
        if (!into) { setProblem(others.length === 0 ? 'No other tag is left to merge into.' : 'That tag is gone now. Pick another.'); return }
        await merge(into)
      } else {
        try {
          await tagDelete({ id: tag.id })
          onDone({ kind: 'delete', name: tag.name })
        } catch (error) {
          setProblem(`Couldn’t delete #${tag.name}. ${error.message}`)
        }
      }
    } finally {
      setBusy(false)
    }
  }

  let title
  let words = null
  let action
  let busyAction
  if (kind === 'rename') {
    title = `Rename #${tag.name}`; action = 'Rename'; busyAction = 'Renaming…'
  } else if (kind === 'conflict') {
    title = `#${conflict.target.name} already exists. Merge #${tag.name} into it?`
    words = mergeWords(tag.name, conflict.target.name, conflict.count); action = 'Merge'; busyAction = 'Merging…'
  } else if (kind === 'merge') {
    title = `Merge #${tag.name} into another tag`
    const into = others.find((r) => r.tag.id === target)?.tag
    words = into ? mergeWords(tag.name, into.name, count) : null; action = 'Merge'; busyAction = 'Merging…'
  } else {
    title = count > 0 ? `Remove #${tag.name} from ${notesCount(count)}?` : `Delete #${tag.name}?`
    words = `${count > 0 ? 'The notes stay, and the tag goes for good.' : 'No note outside the Trash carries it.'} ${FINAL}`
    action = 'Delete tag'; busyAction = 'Deleting…'
  }

  return (
    <DialogFrame title={title} width={420} busy={busy} onSubmit={submit} onCancel={onCancel} describedBy={words ? wordsId : undefined}>
      <div className="body">
        {kind === 'rename' && (
          <input className="field" aria-label="New name" autoComplete="off" spellCheck={false} value={name}
            aria-invalid={problem != null || undefined} aria-describedby={problem ? problemId : undefined}
            onFocus={(e) => e.target.select()} onChange={(e) => { setName(e.target.value); setProblem(null) }} />
        )}
        {kind === 'merge' && (
          <label className="tag-merge-pick">
            Merge into
            <select className="tselect" value={target} onChange={(e) => { setTarget(e.target.value); setProblem(null) }}>
              {target === '' && <option value="" disabled>Pick a tag</option>}
              {others.map((r) => <option key={r.tag.id} value={r.tag.id}>{`#${r.tag.name}`}</option>)}
            </select>
          </label>
        )}
        {words && <p id={wordsId} className="dialog-text">{words}</p>}
        {problem && <p id={problemId} className="dialog-error" role="alert">{problem}</p>}
      </div>
      <div className="actions">
        <DialogButton ref={cancelRef} busy={busy} onClick={onCancel}>Cancel</DialogButton>
        <button type="submit" className="btn btn-primary" aria-disabled={busy || undefined}>{busy ? busyAction : action}</button>
      </div>
    </DialogFrame>
  )
}
