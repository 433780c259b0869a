// The main window's frame (title bar with the brand, tabs and tools; the
// stage; the status bar) and the two stages shown before the notes are
// open: the skeleton while the store opens and the failure screen.
import { TriangleAlert } from 'lucide-react'
import { pendingNotesText } from '../capture/quick_capture.js'

export const RESTORE_NOT_ROLLED_BACK = 'restore_not_rolled_back'
const PLAIN_CODES = ['no_store', 'store_too_new', RESTORE_NOT_ROLLED_BACK]

export function WindowFrame({ caption, settings = false, tabs, tools, toolbar, children, statusBar }) {
  return (
    <div className={`window${settings ? ' settings' : ''}`}>
      <header className="titlebar" data-drag-region="deep">
        <div className="brand">
          <span className="logo-mark" aria-hidden="true" />
          <span className="wordmark">Quillory</span>
          {caption && <span className="title-caption">{caption}</span>}
        </div>
        {tabs ?? <div className="tabs" />}
        {tools}
      </header>
      {toolbar}
      {children}
      {statusBar}
    </div>
  )
}

export function OpeningSkeleton() {
  return (
    <main className="stage" id="stage" aria-label="Notes" aria-busy="true">
      <span className="sr-only" role="status">Opening your notes…</span>
      <div className="scroll">
        <div className="stream" aria-hidden="true">
          <div className="daygroup">
            <div className="skel" /><div className="skel" style={{ height: 56 }} /><div className="skel" style={{ height: 96 }} />
          </div>
        </div>
      </div>
    </main>
  )
}

export function StoreFailureScreen({ failure, retrying, triedAgain, onRetry, capture, pendingCount = 0 }) {
  const anyway = failure.code === RESTORE_NOT_ROLLED_BACK
  const label = anyway ? (retrying ? 'Opening…' : 'Open it anyway') : (retrying ? 'Retrying…' : 'Retry')
  return (
    <main className="stage" id="stage" aria-label="Notes">
      {capture}
      <div className="banner store-failure" role="alert">
        <TriangleAlert className="icon banner-icon" aria-hidden="true" />
        <div className="grow">
          <p className="m-0">
            {!PLAIN_CODES.includes(failure.code) && <strong>Your notes didn’t open. </strong>}
            {failure.message}
          </p>
          {failure.path && <p className="m-0 failure-path wrap-anywhere select-text">{failure.path}</p>}
          {anyway && <p className="m-0">Open it anyway opens the notes file as it is now, which may be only part of a snapshot.</p>}
          {pendingCount > 0 && <p className="m-0">{pendingNotesText(pendingCount)}</p>}
          {triedAgain && !retrying && <p className="m-0">Tried again just now. Same problem.</p>}
        </div>
        <button type="button" className="btn" aria-disabled={retrying || undefined} onClick={() => { if (!retrying) onRetry() }}>{label}</button>
      </div>
    </main>
  )
}
