// One theme on the shelf: its picture once loaded, its name, size and feel,
// and what can be done with it.
import { sizeText } from './theme_actions_text.js'

function Take({ label, text, busyText, primary, taking, working, onTake }) {
  return (
    <button type="button" className={primary ? 'btn btn-primary' : 'btn'} aria-label={label}
      aria-disabled={working || undefined} onClick={() => { if (!working) onTake() }}>
      {taking ? busyText : text}
    </button>
  )
}

export function ShelfCard({ theme, picture, working, taking = false, onTake }) {
  const { name, state, catalog } = theme
  const fresh = !catalog && state !== 'builtIn' && state !== 'added' && state !== 'installed'
  return (
    <li className="tile shelf-card" data-shelf={theme.id} tabIndex={-1}>
      <div className="tile-preview">{picture && <img src={picture} alt="" />}</div>
      <div className="tile-name">{name}{fresh && <span className="sub">{sizeText(theme.bytes)}</span>}</div>
      <p className="shelf-feel">{theme.feel}</p>
      <div className="shelf-foot">
        {state === 'builtIn' && <span>Built in</span>}
        {state === 'added' && <span>Added</span>}
        {state === 'installed' && (
          <>
            <span>Installed</span>
            <Take label={`Reinstall ${name}`} text="Reinstall…" busyText="Downloading…" taking={taking} working={working} onTake={onTake} />
          </>
        )}
        {state === 'available' && catalog && (
          <Take label={`Get ${name}`} text="Get" busyText="Getting…" primary taking={taking} working={working} onTake={onTake} />
        )}
        {state === 'available' && !catalog && (
          <Take label={`Install ${name}`} text="Install" busyText="Downloading…" primary taking={taking} working={working} onTake={onTake} />
        )}
      </div>
    </li>
  )
}
