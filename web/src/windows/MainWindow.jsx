// The main window's first screen: the product name and the version the back
// end answers, or why it cannot say. Later screens replace it.
import { NotebookPen } from 'lucide-react'
import { useEffect, useState } from 'react'
import { invokeCommand, shellPresent } from '../shell/commands.js'

const NOT_CONNECTED = 'The back end is not connected.'

function useAppVersion() {
  const [state, setState] = useState(() =>
    shellPresent() ? { status: 'loading' } : { status: 'failed', message: NOT_CONNECTED })
  useEffect(() => {
    if (!shellPresent()) return undefined
    let current = true
    invokeCommand('app_version').then(
      (version) => { if (current) setState({ status: 'ready', version }) },
      (error) => { if (current) setState({ status: 'failed', message: error.message }) },
    )
    return () => { current = false }
  }, [])
  return state
}

export default function MainWindow() {
  const version = useAppVersion()
  return (
    <main className="splash">
      <section className="splash-card">
        <div className="logo-mark" aria-hidden="true">
          <NotebookPen size={26} strokeWidth={2} />
        </div>
        <h1 className="word-mark">Quillory</h1>
        {version.status === 'ready' && (
          <p className="version">Version <span className="version-number">{version.version}</span></p>
        )}
        {version.status === 'loading' && <p className="version" aria-busy="true">Reading the version…</p>}
        {version.status === 'failed' && (
          <p className="status-line is-problem" role="alert">{version.message}</p>
        )}
      </section>
    </main>
  )
}
