// The main window's page: asks whether the notes are open, shows the
// skeleton while they open and the failure screen (with Retry) when they
// did not, and mounts the window's content (main/MainWindowContent.jsx),
// anew each time the notes are found open again.
import { useCallback, useEffect, useRef, useState } from 'react'
import { CaptureArea } from '../capture/CaptureArea.jsx'
import { usePendingNotes } from '../capture/quick_capture.js'
import { MainWindowContent } from '../main/MainWindowContent.jsx'
import { StatusBar } from '../main/StatusBar.jsx'
import { TitleTools } from '../main/TitleTools.jsx'
import { setWindowGround, useQuitKey } from '../main/window_handle.js'
import { OpeningSkeleton, StoreFailureScreen, WindowFrame } from '../main/WindowFrame.jsx'
import { loadInstalledThemes, useAppearance, useInstalledThemeIds } from '../shell/appearance.js'
import { shellPresent } from '../shell/bridge.js'
import { storeRetry, storeStatus } from '../shell/commands.js'

const NOT_CONNECTED = { state: 'failed', code: 'internal', message: 'The back end is not connected.', path: null }

const asState = (status) => (status?.state === 'open' ? { state: 'open' } : { state: 'failed', code: status?.code ?? 'internal', message: status?.message ?? '', path: status?.path ?? null })

export default function App() {
  const [store, setStore] = useState(() => (shellPresent() ? { state: 'checking' } : NOT_CONNECTED))
  const [mount, setMount] = useState(0)
  const [retrying, setRetrying] = useState(false)
  const [triedAgain, setTriedAgain] = useState(false)
  // Undecided until the window reports its stack: the first paint's theme stays meanwhile.
  const [stackTheme, setStackTheme] = useState(undefined)
  const extraIds = useInstalledThemeIds()
  // Notes popped while the store is closed wait here, across remounts of the window.
  const pending = usePendingNotes()
  const open = store.state === 'open'
  useAppearance(open, setWindowGround, stackTheme, extraIds)
  useQuitKey()
  useEffect(() => { if (open) loadInstalledThemes().catch(() => {}) }, [open, mount])

  const check = useCallback(async (ask) => {
    let next
    try {
      next = asState(await ask())
    } catch (error) {
      next = { state: 'failed', ...error }
    }
    if (next.state === 'open') setMount((m) => m + 1)
    setStore(next)
    return next
  }, [])

  useEffect(() => { if (shellPresent()) check(storeStatus) }, [check])

  const retrying$ = useRef(false)
  const retry = useCallback(async () => {
    if (retrying$.current) return
    retrying$.current = true
    setRetrying(true)
    const next = await check(storeRetry)
    setTriedAgain(next.state !== 'open')
    retrying$.current = false
    setRetrying(false)
  }, [check])

  const lost = useCallback(() => {
    setTriedAgain(false)
    check(storeStatus)
  }, [check])

  if (open) {
    return <MainWindowContent key={mount} onStoreLost={lost} onStackTheme={setStackTheme} pending={pending} />
  }
  const note = store.state === 'checking' ? 'Opening your notes…' : 'Your notes are not open'
  return (
    <WindowFrame
      tools={<TitleTools onOpenVault={undefined} />}
      statusBar={<StatusBar note={note} />}
    >
      {store.state === 'checking'
        ? <OpeningSkeleton />
        : (
          <StoreFailureScreen failure={store} retrying={retrying} triedAgain={triedAgain} onRetry={retry} pendingCount={pending.count}
            capture={<CaptureArea stackId={null} queue={pending} />} />
        )}
    </WindowFrame>
  )
}
