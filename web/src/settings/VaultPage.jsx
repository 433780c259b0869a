// The Vault page: how long the Vault stays unlocked, its fixed protections,
// setting it up or changing its passphrase, a newer key waiting on the
// drive, and system sign-in unlock on this PC.
import { useRef, useState } from 'react'
import { reads, setVaultSettings } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { DriveKeyDialog } from '../vault/DriveKeyDialog.jsx'
import { VaultSetupDialog } from '../vault/VaultSetupDialog.jsx'
import { useDriveKeyPrompt } from '../vault/vault_reads.js'
import { ChangePassphraseDialog } from './ChangePassphraseDialog.jsx'
import { FixedChip, LoadFailureBanner, ProblemBanner, SegmentedControl, SettingRow, SettingsPanel, StatusLine } from './controls.jsx'
import { useSavedSetting } from './useSavedSetting.js'
import { WindowsHelloRow } from './WindowsHelloRow.jsx'

const MINUTES = [5, 15, 30, 60]
const CHANGED = 'Passphrase changed, and the Vault is locked: unlock it with the new one. A backup or any older copy of your notes still opens with the old one, for what it held then.'

export function VaultPage({ vault }) {
  const settings = useQuery(reads.vaultSettings(), ['vault'])
  const drive = useQuery(reads.vaultDriveKey(), ['vault'])
  const [open, setOpen] = useState(null) // change | setup | drive
  const [status, setStatus] = useState(null)
  const passButton = useRef(null)
  const driveButton = useRef(null)
  const back = useRef(null)

  const minutes = useSavedSetting({
    saved: settings.read.status === 'ready' ? settings.read.value.unlockMinutes : undefined,
    save: (value) => setVaultSettings({ patch: { unlockMinutes: value } }),
    onSaved: (answer) => { settings.replace(answer); return null },
  })

  const state = vault?.status === 'ready' ? vault.value?.state : null
  const exists = state != null && state !== 'notSetUp'
  const waiting = drive.read.status === 'ready' ? drive.read.value : null
  const prompt = useDriveKeyPrompt(waiting, open === 'drive')

  const finish = (text, to = passButton) => {
    setOpen(null)
    prompt.drop()
    if (text) setStatus(text)
    setTimeout(() => to.current?.focus(), 0)
  }
  const openPassphrase = () => {
    if (state == null) return
    setStatus(null)
    back.current = passButton
    setOpen(exists ? 'change' : waiting ? 'drive' : 'setup')
  }

  return (
    <SettingsPanel title="Vault" lead="How long the Vault trusts you, and what it forgets.">
      {settings.read.status === 'failed' && <LoadFailureBanner what="the Vault’s settings" message={settings.read.error.message} onRetry={settings.refetch} />}
      <SettingRow title="Stay unlocked for" help="Using the Vault keeps it open, but never past 60 minutes from unlocking.">
        <SegmentedControl label="Stay unlocked for" value={minutes.value} disabled={minutes.value === undefined}
          choices={MINUTES.map((m) => ({ value: m, text: `${m}m`, label: `${m} minutes` }))} onChange={minutes.choose} />
      </SettingRow>
      {minutes.problem && <ProblemBanner>{minutes.problem}</ProblemBanner>}
      <SettingRow title="Lock when minimized to tray"><FixedChip>Always on</FixedChip></SettingRow>
      <SettingRow title="Lock when your session locks"><FixedChip>Always on</FixedChip></SettingRow>
      <SettingRow title="Reveal for" help="How long a revealed secret stays on screen."><FixedChip>30 seconds</FixedChip></SettingRow>
      <SettingRow title="Clear clipboard after" help="A copied secret, and only if it is still what the clipboard holds."><FixedChip>60 seconds</FixedChip></SettingRow>
      <SettingRow title="Passphrase" help={exists || state == null ? 'Changing it gives your sealed notes a new key.' : 'No Vault yet. Setting one up asks for a passphrase.'}>
        <button ref={passButton} type="button" className="btn" aria-disabled={state == null || undefined} onClick={openPassphrase}>
          {state === 'notSetUp' ? 'Set up the Vault…' : 'Change passphrase…'}
        </button>
      </SettingRow>
      {waiting && (
        <SettingRow title="Drive’s key" help="Your other PCs use a newer Vault key. Notes they sealed with it open here once you use it.">
          <button ref={driveButton} type="button" className="btn" onClick={() => { setStatus(null); back.current = driveButton; setOpen('drive') }}>
            Use the drive’s key…
          </button>
        </SettingRow>
      )}
      <WindowsHelloRow ready={exists} />
      <StatusLine text={status} label="Vault" />
      {open === 'change' && <ChangePassphraseDialog onChanged={(cleanup) => finish(cleanup ? `${CHANGED} ${cleanup}` : CHANGED)} onCancel={() => finish(null)} />}
      {open === 'setup' && <VaultSetupDialog onCreated={() => finish('The Vault is set up and unlocked.')} onCancel={() => finish(null)} />}
      {open === 'drive' && prompt.held && (
        <DriveKeyDialog driveKey={prompt.held}
          onAdopted={(text) => finish(text)} onLocked={(text) => finish(text)}
          onMoved={() => prompt.moved(() => { setOpen(null); drive.refetch() })}
          onCancel={() => finish(null, back.current ?? passButton)} />
      )}
    </SettingsPanel>
  )
}
