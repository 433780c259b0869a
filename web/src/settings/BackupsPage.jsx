// The Backups page: the daily switch, the keep counts, the mirror folder,
// Back up now, and the snapshots with restore and delete. One action runs at
// a time; each has its own message place on the page.
import { useEffect, useRef, useState } from 'react'
import {
  backupClearMirrorFolder, backupPickMirrorFolder, deleteSnapshot, reads, restoreSnapshot, setBackupSettings,
  snapshotNow, storeStatus,
} from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import {
  backedUpText, deletedText, isNamed, restoredText, snapshotLine, snapshotName, totalLine, warningSentence,
} from './backup_text.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel, StatusLine, SwitchControl } from './controls.jsx'
import { KeepCountField } from './KeepCountField.jsx'
import { RestoreDialog } from './RestoreDialog.jsx'
import { useSavedSetting } from './useSavedSetting.js'

/** A problem with the path its error names, so that the user can find it. */
export function ProblemWithPath({ said }) {
  return (
    <ProblemBanner>
      {said.text}
      {said.path && <>{' '}<code className="wrap-anywhere select-text">{said.path}</code></>}
    </ProblemBanner>
  )
}

const Message = ({ said, label }) => (said?.problem ? <ProblemWithPath said={said} /> : <StatusLine text={said?.text ?? null} label={label} />)

export function SnapshotRow({ snapshot, busy, asking, onRestore, onAsk, onKeep, onDelete }) {
  const nameId = `snapshot-${snapshot.id}`
  const warning = warningSentence(snapshot.warning)
  return (
    <li className="srow snapshot-row">
      <div className="lbl">
        <b id={nameId} className="wrap-anywhere">{snapshotName(snapshot)}</b>
        <span>{snapshotLine(snapshot)}</span>
        {warning && <span>{warning}</span>}
      </div>
      {asking ? (
        <div className="removed-ask">
          <span id={`delete-ask-${snapshot.id}`}>Delete this backup for good? There is no undo.</span>
          <button type="button" className="btn" disabled={busy} aria-describedby={`delete-ask-${snapshot.id}`} onClick={onDelete}>Delete for good</button>
          <button type="button" className="btn" data-focus={`keep ${snapshot.id}`} disabled={busy} onClick={onKeep}>Keep it</button>
        </div>
      ) : (
        <div className="removed-actions">
          <button type="button" className="btn" data-focus={`restore ${snapshot.id}`} disabled={busy} aria-describedby={nameId} onClick={onRestore}>Restore…</button>
          <button type="button" className="btn" data-focus={`delete ${snapshot.id}`} disabled={busy} aria-describedby={nameId} onClick={onAsk}>Delete…</button>
        </div>
      )}
    </li>
  )
}

export function BackupsPage({ onStoreLost = () => {} }) {
  const settings = useQuery(reads.backupSettings(), ['backups'])
  const snapshots = useQuery(reads.listSnapshots(), ['backups'])
  const [lastControl, setLastControl] = useState('daily')
  const [running, setRunning] = useState(null) // now | mirror | restore | delete
  const [said, setSaid] = useState(null) // {place, text, problem, path}
  const [restoring, setRestoring] = useState(null)
  const [asking, setAsking] = useState(null)
  const [refocus, setRefocus] = useState(null)
  const busy = useRef(false)
  const box = useRef(null)

  const record = settings.read.status === 'ready' ? settings.read.value : undefined
  const saved = useSavedSetting({
    saved: record,
    save: (next) => setBackupSettings({ settings: next }),
    onSaved: (answer) => { settings.replace(answer); return null },
  })
  const current = saved.value
  const change = (control, patch) => {
    if (!current) return
    setLastControl(control)
    saved.choose({ ...current, ...patch })
  }

  useEffect(() => {
    // Disabled buttons take no focus: wait until the action has ended.
    if (!refocus || restoring || asking || running) return
    box.current?.querySelector(`[data-focus="${CSS.escape(refocus)}"]`)?.focus()
    setRefocus(null)
  }, [refocus, restoring, asking, running])
  useEffect(() => {
    if (asking) box.current?.querySelector(`[data-focus="keep ${CSS.escape(asking)}"]`)?.focus()
  }, [asking])

  const act = async (kind, place, failure, action, refetchOnFailure = false) => {
    if (busy.current) return
    busy.current = true
    setRunning(kind)
    setSaid(null)
    try {
      const text = await action()
      if (text) setSaid({ place, text })
    } catch (error) {
      setSaid({ place, problem: true, text: `${failure} ${error?.message ?? ''}`.trim(), path: error?.path ?? null })
      if (refetchOnFailure) snapshots.refetch()
      await failed(kind, error)
    } finally {
      busy.current = false
      setRunning(null)
    }
  }
  const failed = async (kind, error) => {
    if (kind !== 'restore') return
    setRestoring(null)
    if (error?.code === 'restore_not_rolled_back') { onStoreLost(); return }
    try {
      const status = await storeStatus()
      if (status?.state !== 'open') onStoreLost()
    } catch {
      onStoreLost()
    }
  }

  const backUpNow = () => act('now', 'now', 'Couldn’t back up.', async () => backedUpText(await snapshotNow()), true)
  const chooseMirror = () => act('mirror', 'mirror', 'Couldn’t use that folder.', async () => {
    const answer = await backupPickMirrorFolder()
    if (answer == null) return null
    settings.replace(answer)
    return 'The next backup is copied there too.'
  })
  const stopMirror = () => act('mirror', 'mirror', 'Couldn’t stop mirroring.', async () => {
    settings.replace(await backupClearMirrorFolder())
    setRefocus('choose mirror')
    return 'Stopped mirroring. The copies already in that folder stay there.'
  })
  const restore = (snapshot) => act('restore', 'list', 'Couldn’t restore that backup.', async () => {
    const answer = await restoreSnapshot({ id: snapshot.id })
    setRestoring(null)
    setRefocus(`restore ${snapshot.id}`)
    return restoredText(answer)
  }, true)
  const remove = (snapshot, list) => act('delete', 'list', 'Couldn’t delete that backup.', async () => {
    await deleteSnapshot({ id: snapshot.id })
    const at = list.findIndex((s) => s.id === snapshot.id)
    const next = list[at + 1] ?? list[at - 1]
    setAsking(null)
    if (next) setRefocus(`delete ${next.id}`)
    snapshots.refetch()
    return deletedText(snapshot)
  }, true)

  const list = snapshots.read.status === 'ready' ? snapshots.read.value : []
  const here = (place) => (said?.place === place ? said : null)
  const disabled = running !== null

  return (
    <SettingsPanel title="Backups" lead="A second copy, made without being asked.">
      <div ref={box}>
        {settings.read.status === 'failed' && <LoadFailureBanner what="your backup settings" message={settings.read.error.message} onRetry={settings.refetch} />}
        <SettingRow title="Daily backup" help="Once a day, the first time Quillory runs that day.">
          <SwitchControl label="Daily backup" on={current?.schedule === 'daily'} disabled={!current}
            onChange={(on) => change('daily', { schedule: on ? 'daily' : 'off' })} />
        </SettingRow>
        {saved.problem && lastControl === 'daily' && <ProblemBanner>{saved.problem}</ProblemBanner>}
        <SettingRow title="Keep" help="How many daily and weekly backups to hold onto, 1 to 366 of each. Older ones go at the next backup. Press Enter or leave a field to save.">
          <div className="keep-counts">
            <KeepCountField label="Daily backups to keep" value={current?.keepDaily} onSave={(n) => change('keep', { keepDaily: n })} />
            <span>daily</span>
            <KeepCountField label="Weekly backups to keep" value={current?.keepWeekly} onSave={(n) => change('keep', { keepWeekly: n })} />
            <span>weekly</span>
          </div>
        </SettingRow>
        {saved.problem && lastControl === 'keep' && <ProblemBanner>{saved.problem}</ProblemBanner>}
        <SettingRow title="Mirror folder" help="Each daily backup is copied into a Quillory folder for this PC inside it, starting with the next one. Older copies there go by the Keep counts above, and nothing else in the folder is touched.">
          <div className="mirror-controls">
            <input className="field mirror-field" readOnly aria-label="Mirror folder" placeholder="None"
              value={current?.mirrorFolder ?? ''} title={current?.mirrorFolder ?? undefined} />
            <button type="button" className="btn" data-focus="choose mirror" disabled={!current || disabled} onClick={chooseMirror}>Choose…</button>
            {current?.mirrorFolder && <button type="button" className="btn" disabled={disabled} onClick={stopMirror}>Stop mirroring</button>}
          </div>
        </SettingRow>
        <Message said={here('mirror')} label="Mirror folder" />
        <SettingRow title="Back up now" help="A backup this minute, whatever the schedule says.">
          <button type="button" className="btn" disabled={disabled} onClick={backUpNow}>{running === 'now' ? 'Backing up…' : 'Back up now'}</button>
        </SettingRow>
        <Message said={here('now')} label="Back up now" />
        <Message said={here('list')} label="Backups" />
        {snapshots.read.status === 'failed' && <LoadFailureBanner what="your backups" message={snapshots.read.error.message} onRetry={snapshots.refetch} />}
        {snapshots.read.status === 'loading' && <p className="removed-state" role="status">Loading your backups…</p>}
        {snapshots.read.status === 'ready' && list.length === 0 && <p className="removed-state">No backups yet.</p>}
        {list.length > 0 && (
          <>
            <p className="snapshot-total">{totalLine(list)}</p>
            <ul className="removed-list" aria-label="Backups">
              {list.map((snapshot) => (
                <SnapshotRow key={snapshot.id} snapshot={snapshot} busy={disabled} asking={asking === snapshot.id}
                  onRestore={() => { setAsking(null); setRestoring(snapshot) }}
                  onAsk={() => setAsking(snapshot.id)}
                  onKeep={() => { setAsking(null); setRefocus(`delete ${snapshot.id}`) }}
                  onDelete={() => remove(snapshot, list)} />
              ))}
            </ul>
          </>
        )}
      </div>
      {restoring && (
        <RestoreDialog snapshot={restoring} busy={running === 'restore'} named={isNamed(restoring)}
          onRestore={() => restore(restoring)}
          onCancel={() => { const id = restoring.id; setRestoring(null); setRefocus(`restore ${id}`) }} />
      )}
    </SettingsPanel>
  )
}
