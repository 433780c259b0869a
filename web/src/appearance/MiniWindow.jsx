// The fixed content of a theme preview: a small main window made of the real
// window's class names, so that every theme styles it as it styles the
// window itself.
import { Bold, Italic, Link, List, ListChecks } from 'lucide-react'

const icon = { className: 'icon icon-xs', 'aria-hidden': 'true' }

export function MiniWindow() {
  return (
    <div className="window">
      <header className="titlebar">
        <div className="brand"><span className="logo-mark" /><span className="wordmark">Quillory</span></div>
        <div className="tabs">
          <div className="tab-strip">
            <div className="tab is-active" style={{ '--tab-color': 'var(--c-yellow)' }}>
              <span className="tab-swatch" /><span className="tab-label">Random</span>
            </div>
            <div className="tab" style={{ '--tab-color': 'var(--c-blue)' }}>
              <span className="tab-swatch" /><span className="tab-label">Work</span>
            </div>
          </div>
        </div>
      </header>
      <div className="toolbar">
        <div className="tgroup">
          <span className="tbtn"><Bold className="icon" aria-hidden="true" /></span>
          <span className="tbtn"><Italic className="icon" aria-hidden="true" /></span>
          <span className="tbtn"><List className="icon" aria-hidden="true" /></span>
          <span className="tbtn"><Link className="icon" aria-hidden="true" /></span>
        </div>
      </div>
      <div className="capture">
        <div className="capture-inner"><div className="capture-field">Pop a note…</div></div>
      </div>
      <div className="mini-cards">
        <h2 className="dayhead" style={{ position: 'static' }}><span className="dayhead-label">Today</span></h2>
        <article className="card color-yellow kind-todo">
          <div className="card-head">
            <span className="card-kind"><ListChecks {...icon} />To-do</span>
            <time className="card-time">1:02 PM</time>
          </div>
          <div className="card-body">
            <label className="todo"><input type="checkbox" readOnly tabIndex={-1} /><span>Return the cable before Friday</span></label>
          </div>
        </article>
        <article className="card kind-link color-none">
          <div className="card-head">
            <span className="card-kind"><Link {...icon} />Link</span>
            <time className="card-time">9:20 AM</time>
          </div>
          <div className="card-body">docks.example cable spec for the dock</div>
        </article>
      </div>
    </div>
  )
}
