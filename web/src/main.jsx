// The page's entry: picks the window by the address's `w` parameter ("pop"
// is the Pop window, anything else the main window), starts the listeners
// that belong to the window rather than a screen, and mounts the window's
// code, loaded lazily, inside an error boundary. Nothing is drawn until that
// code has loaded: the pre-paint attributes already give the window its
// colours.
import { StrictMode, Suspense, lazy } from 'react'
import { createRoot } from 'react-dom/client'
import { applyStandbyAppearance } from './shell/appearance.js'
import {
  blockNoteLinkNavigation, blockReloadKeys, startEditorMenuListeners, startFlushListener, startSelectionListener,
} from './shell/boot.js'
import { shellPresent } from './shell/bridge.js'
import { WindowErrorBoundary } from './windows/WindowErrorBoundary.jsx'
import './styles/index.css'

export function windowKind(search) {
  return new URLSearchParams(search).get('w') === 'pop' ? 'pop' : 'main'
}

const MainWindow = lazy(() => import('./windows/MainWindow.jsx'))
const PopWindow = lazy(() => import('./windows/PopWindow.jsx'))

applyStandbyAppearance()
const kind = windowKind(window.location.search)
const Window = kind === 'pop' ? PopWindow : MainWindow

if (shellPresent()) {
  if (kind === 'main') {
    startFlushListener()
    startSelectionListener()
  }
  startEditorMenuListeners()
}
blockReloadKeys()
blockNoteLinkNavigation()

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <WindowErrorBoundary>
      <Suspense fallback={null}>
        <Window />
      </Suspense>
    </WindowErrorBoundary>
  </StrictMode>,
)
