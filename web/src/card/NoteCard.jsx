// Stand-in card until the real note card lands: the note's first line and
// an excerpt, enough for the stream to be driven and measured.
export default function NoteCard({ row, entry, selected }) {
  const note = entry?.status === 'ready' ? entry.row : null
  const text = note?.body?.plainText ?? ''
  const [title, ...rest] = text.split('\n')
  return (
    <article className={`card color-${row.color ?? 'none'}${selected ? ' is-selected' : ''}`} tabIndex={0} data-id={row.id} data-note-id={row.id} aria-label={title || 'Note'}>
      <p className="card-title">{note ? (note.body ? title : note.vaultLabel ?? 'Sealed note') : '…'}</p>
      {rest.length > 0 && <p className="card-excerpt">{rest.join(' ').slice(0, 200)}</p>}
    </article>
  )
}
