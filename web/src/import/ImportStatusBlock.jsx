// What shows while files are read or imported: which file, how far, and
// what comes next.
import { baseName, importProgress } from './import_model.js'

export function ImportStatusBlock({ phase, progress, piecesPerFile }) {
  const reading = phase === 'reading'
  const heading = progress
    ? `${reading ? 'Reading' : 'Importing'} file ${progress.fileIndex + 1} of ${progress.fileCount}`
    : reading ? 'Reading your files' : 'Importing'
  const name = progress ? baseName(progress.path) : ''
  const done = reading
    ? (progress ? progress.fileIndex / Math.max(1, progress.fileCount) : 0)
    : importProgress(progress, piecesPerFile)
  return (
    <div className="import-status" role="status">
      <h2 id="import-file-title" tabIndex={-1}>{heading}</h2>
      {reading ? (name && <p>{name}</p>) : (progress && <p>{`${name} · paragraph ${progress.chunksDone} of ${progress.chunksTotal}`}</p>)}
      <div className="import-progress"><i style={{ '--done': done }} /></div>
      <p>{reading
        ? 'Quillory splits each file into paragraphs and checks them against what you imported before. Nothing is written yet.'
        : 'Big files take a few seconds. The report comes next.'}</p>
    </div>
  )
}
