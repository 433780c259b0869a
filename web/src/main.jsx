// The page's entry: picks the window by the address's `w` parameter ("pop"
// is the Pop window, anything else the main window), stamps the stand-by
// appearance and mounts the window's code, loaded lazily, inside an error
// boundary. Nothing is drawn until that code has loaded: the pre-paint
// attributes already give the window its colours.
import { StrictMode, Suspense, lazy } from 'react'
import { createRoot } from 'react-dom/client'
import { applyStandbyAppearance } from './shell/appearance.js'
import { WindowErrorBoundary } from './windows/WindowErrorBoundary.jsx'
import './styles/index.css'

export function windowKind(search) {
  return new URLSearchParams(search).get('w') === 'pop' ? 'pop' : 'main'
}

const MainWindow = lazy(() => import('./windows/MainWindow.jsx'))
const PopWindow = lazy(() => import('./windows/PopWindow.jsx'))

applyStandbyAppearance()
const Window = windowKind(window.location.search) === 'pop' ? PopWindow : MainWindow

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <WindowErrorBoundary>
      <Suspense fallback={null}>
        <Window />
      </Suspense>
    </WindowErrorBoundary>
  </StrictMode>,
)
