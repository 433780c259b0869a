// Where one file of an import goes: a new stack named in place, or a stack
// the user has. A file imported before is told where it went then.
import { useEffect, useRef, useState } from 'react'
import { AnchoredPopover } from '../ui/AnchoredPopover.jsx'
import { baseName, stackChoices } from './import_model.js'

const NEW = '__new__'

export function ImportStackPicker({ file, stacks, allStacks = stacks, open, close, onDone }) {
  const [choice, setChoice] = useState(file.stackId ?? NEW)
  const [name, setName] = useState(file.newStackName)
  const box = useRef(null)
  const earlierId = file.preview.stackId
  const choices = stackChoices(stacks, allStacks, file)
  const earlier = earlierId ? allStacks.find((s) => s.id === earlierId) : null

  useEffect(() => {
    const checked = box.current?.querySelector('input[type=radio]:checked')
    checked?.focus()
  }, [])

  const done = () => onDone({ stackId: choice === NEW ? null : choice, newStackName: name.trim() === '' ? file.newStackName : name })
  const onKeyDown = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault()
      done()
    }
  }
  const newChoice = (
    <label key={NEW} className="check">
      <input type="radio" name="import-stack" checked={choice === NEW} onChange={() => setChoice(NEW)} />
      New stack
      <input className="field" type="text" aria-label="New stack name" value={name}
        onChange={(event) => { setName(event.target.value); setChoice(NEW) }} />
    </label>
  )
  const stackItems = choices.map((s) => (
    <label key={s.id} className="check">
      <input type="radio" name="import-stack" checked={choice === s.id} onChange={() => setChoice(s.id)} />
      <span className="tab-swatch" aria-hidden="true" style={{ '--tab-color': `var(--c-${s.color ?? 'gray'})` }} />
      {s.name}{s.id === earlierId ? ' (imported here before)' : ''}
    </label>
  ))
  return (
    <AnchoredPopover open={open} close={close} label="Goes into" role="dialog" width={300} onKeyDown={onKeyDown}>
      <div ref={box} className="import-pick">
        {earlierId && (
          <p>
            {`${baseName(file.preview.path)} was imported into ${earlier?.name ?? 'another stack'} before, so it goes back there.`}
            {earlier?.archivedAt != null && ' Importing brings it back from the Archive.'}
          </p>
        )}
        <div role="radiogroup" aria-label="Stack" className="import-pick">
          {earlierId ? [...stackItems, newChoice] : [newChoice, ...stackItems]}
        </div>
        <button type="button" className="btn btn-primary" onClick={done}>Done</button>
      </div>
    </AnchoredPopover>
  )
}
