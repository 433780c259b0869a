// One theme of the picker: its live preview, its name and its line; a
// click, Enter or Space picks it.
import { memo } from 'react'
import { ThemePreview } from './ThemePreview.jsx'

export const ThemeTile = memo(function ThemeTile({ tile, mode, installedCss, chosen, draw, tabStop, onPick }) {
  const onKeyDown = (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return
    event.preventDefault()
    onPick(tile.id)
  }
  return (
    <div className={chosen ? 'tile is-on' : 'tile'} role="radio" data-pick={tile.id} aria-checked={chosen}
      aria-label={`${tile.name} theme`} tabIndex={tabStop ? 0 : -1} onClick={() => onPick(tile.id)} onKeyDown={onKeyDown}>
      <ThemePreview theme={tile.id} mode={mode} installedCss={installedCss} draw={draw} />
      <div className="tile-name">{tile.name}<span className="sub">{tile.line}</span></div>
    </div>
  )
})
