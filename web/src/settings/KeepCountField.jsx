// A keep count: a number field that shows the typed text while editing and
// commits on Enter or leaving it. Escape drops the typed text.
import { useState } from 'react'
import { keepCountFrom } from './backup_text.js'

export function KeepCountField({ label, value, onSave }) {
  const [typed, setTyped] = useState(null)
  const commit = () => {
    if (typed === null) return
    const n = keepCountFrom(typed)
    setTyped(null)
    if (n !== null && n !== value) onSave(n)
  }
  const onKeyDown = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault()
      commit()
    } else if (event.key === 'Escape' && typed !== null) {
      event.preventDefault()
      event.stopPropagation()
      setTyped(null)
    }
  }
  return (
    <input type="number" className="tfield" min={1} max={366} step={1} aria-label={label}
      disabled={value === undefined} value={typed ?? value ?? ''}
      onChange={(event) => setTyped(event.target.value)} onBlur={commit} onKeyDown={onKeyDown} />
  )
}
