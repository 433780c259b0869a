// The title bar's tools: search, the Vault button, settings, and the window
// buttons (minimise, maximise or restore, close). `settings` null leaves the
// settings button out altogether.
import { Copy, Lock, LockOpen, Minus, Search, Settings, Square, X } from 'lucide-react'
import { useEffect, useState } from 'react'
import { formatCountdown } from '../notices/timers.js'
import { windowControls } from './window_handle.js'

/** The Vault button's name, tooltip, class, and whether a click locks. */
export function vaultButton(vault, vaultLeft) {
  switch (vault?.state) {
    case 'unlocked':
      return {
        label: `Vault is unlocked${vaultLeft != null ? `, ${formatCountdown(vaultLeft)} left` : ''}. Lock now`,
        title: 'Lock the Vault now', className: 'ibtn is-unlocked', open: true,
      }
    case 'locked': return { label: 'Vault is locked. Unlock', title: 'Unlock the Vault', className: 'ibtn' }
    case 'notSetUp': return { label: 'No Vault yet. Set one up', title: 'Set up the Vault', className: 'ibtn' }
    default: return { label: 'Vault', title: 'The Vault needs your notes open.', className: 'ibtn opacity-55', inert: true }
  }
}

export function WindowButtons() {
  const [controls, setControls] = useState(null)
  const [maximized, setMaximized] = useState(false)
  useEffect(() => {
    let live = true
    let unlisten = null
    windowControls().then((c) => {
      if (!live || !c) return
      setControls(c)
      const read = () => c.isMaximized().then((m) => { if (live) setMaximized(!!m) }, () => {})
      read()
      c.onResized(read).then((u) => { if (live) unlisten = u; else u().catch(() => {}) }, () => {})
    })
    return () => { live = false; unlisten?.().catch(() => {}) }
  }, [])
  const call = (name) => () => {
    controls?.[name]().catch((error) => console.warn('window control failed', error))
  }
  return (
    <div className="winctl" role="group" aria-label="Window controls">
      <button type="button" aria-label="Minimize" title="Minimize" onClick={call('minimize')}><Minus className="icon" aria-hidden="true" /></button>
      <button type="button" aria-label={maximized ? 'Restore' : 'Maximize'} title={maximized ? 'Restore' : 'Maximize'} onClick={call('toggleMaximize')}>
        {maximized ? <Copy className="icon icon-sm" aria-hidden="true" /> : <Square className="icon icon-sm" aria-hidden="true" />}
      </button>
      <button type="button" className="winclose" aria-label="Close" title="Close" onClick={call('close')}><X className="icon" aria-hidden="true" /></button>
    </div>
  )
}

export function TitleTools({ vault, vaultLeft, onLockVault, onOpenVault, settings, onSearch, stepAside = false }) {
  const v = vaultButton(vault, vaultLeft)
  const vaultClick = () => {
    if (v.inert) return
    if (v.open) onLockVault?.()
    else onOpenVault?.(vault.state)
  }
  return (
    <div className="titletools">
      {!stepAside && (onSearch
        ? <button type="button" className="ibtn" aria-label="Search everything (Ctrl+K)" title="Search everything (Ctrl+K)" onClick={onSearch}><Search className="icon" aria-hidden="true" /></button>
        : <button type="button" className="ibtn opacity-55" aria-disabled="true" aria-label="Search" title="Search needs your notes open."><Search className="icon" aria-hidden="true" /></button>)}
      {(
        <button type="button" id="vault-button" className={v.className} aria-label={v.label} title={v.title} aria-disabled={v.inert || undefined} onClick={vaultClick}>
          {v.open ? <LockOpen className="icon" aria-hidden="true" /> : <Lock className="icon" aria-hidden="true" />}
        </button>
      )}
      {/* While Settings show, their button's place stays, so the buttons to
          its left do not slide under the pointer that just pressed it (with
          the pressed button's tooltip still showing over them). */}
      {!stepAside && settings?.open && <span className="ibtn ibtn-place" aria-hidden="true" />}
      {!stepAside && settings !== null && !settings?.open && (settings
        ? <button type="button" id="settings-button" className="ibtn" aria-label="Settings" title="Settings" onClick={settings.onToggle}><Settings className="icon" aria-hidden="true" /></button>
        : <button type="button" className="ibtn opacity-55" aria-disabled="true" aria-label="Settings" title="Settings needs your notes open."><Settings className="icon" aria-hidden="true" /></button>)}
      <WindowButtons />
    </div>
  )
}
