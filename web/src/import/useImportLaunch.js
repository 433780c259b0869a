// How the screen begins, once: with the files it was opened for, with the
// answers kept from a window that closed during a preview (read again and
// said so), or with the file picker (leaving when nothing is picked). A
// screen opened for a report has nothing to start.
import { useEffect, useRef } from 'react'
import { importPickFiles } from '../shell/commands.js'
import { countLabel } from '../ui/counts.js'
import { baseName } from './import_model.js'
import { importProblem, messageOf } from './import_texts.js'

export function useImportLaunch(start, session, readFiles, onLeave) {
  const { setNewestAtTop, setMessage, setPhase } = session
  const started = useRef(false)
  useEffect(() => {
    if (started.current || !start) return
    started.current = true
    if (start.from === 'files') readFiles(start.paths ?? [])
    else if (start.from === 'answers') {
      const answers = start.answers ?? { files: [] }
      const order = !!answers.newestAtTop
      setNewestAtTop(order)
      // A failed read keeps its "Nothing was read." and why.
      readFiles(answers.files.map((f) => f.path), answers, order).then((read) => {
        if (!read) return
        const lost = answers.files.filter((f) => f.changed && f.dropped > 0)
          .map((f) => ` ${baseName(f.path)} changed since, so ${countLabel(f.dropped, 'answer', 'answers')} went with it.`).join('')
        setMessage({
          tone: 'notice',
          lead: 'Your import is back.',
          text: `The window closed while this preview was open, so Quillory kept your answers and read the files again. Nothing has been imported yet.${lost}`,
        })
      })
    } else if (start.from === 'picker') {
      (async () => {
        let paths
        try {
          paths = await importPickFiles()
        } catch (error) {
          setMessage(importProblem('Quillory couldn’t open the file picker.', messageOf(error)))
          setPhase('preview')
          return
        }
        if (!paths || paths.length === 0) { onLeave(); return }
        readFiles(paths)
      })()
    }
  }, [start, readFiles, onLeave, setNewestAtTop, setMessage, setPhase])
}
