// SyncPage: the drive accounts, Sync now, every stack on this PC with its
// sync switch, the stacks found on the drives and this PC's two sync
// switches. The worker syncs; the page reads its status and sends choices.
import { TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useRef, useState } from 'react'
import { useMinuteClock } from '../notices/timers.js'
import { areaBundles } from '../shell/areas.js'
import {
  reads, stackUpdate, syncAdd, syncConnect, syncConnectCancel, syncDisconnect, syncNow, syncPanel, syncSetAttachments,
  syncSetVault,
} from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import {
  DRIVES, driveCompanies, driveNames, joinNames, nameKey, noteCount, rowSummary, statusSummary, twinLabel,
} from '../sync/sync_text.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel, StatusLine } from './controls.jsx'
import { SyncTargetMenu } from './SyncTargetMenu.jsx'

const ready = (q) => (q.read.status === 'ready' ? q.read.value : null)

// A set of keys whose work is under way: `has` reads the latest at once (a
// second press ignored before the screen updates), the state redraws.
function useRunning() {
  const ref = useRef(new Set())
  const [, setShown] = useState(0)
  const change = useCallback((key, on) => {
    if (on) ref.current.add(key)
    else ref.current.delete(key)
    setShown((n) => n + 1)
  }, [])
  return { has: (key) => ref.current.has(key), start: (key) => change(key, true), end: (key) => change(key, false) }
}

function Message({ message, label }) {
  if (message?.problem) return <ProblemBanner>{message.text}</ProblemBanner>
  return <StatusLine text={message?.text ?? null} label={label} />
}

const CHIPS = {
  waiting: () => 'Waiting for your browser…',
  signIn: () => 'Sign in again',
  connected: (status) => `Connected as ${status.account ?? ''}`,
  notConnected: () => 'Not connected',
}

/** A drive's row: its state as a chip and the one button that state calls for. */
export function DriveRow({ drive, status, signInAgain, busy, onConnect, onCancel, onDisconnect }) {
  const name = driveNames[drive]
  const state = status == null ? null : status.state === 'waiting' ? 'waiting' : signInAgain ? 'signIn' : status.state
  // The second click of a double click starts nothing and cancels nothing.
  const once = (action) => (event) => { if (event.detail <= 1 && !busy) action() }
  const button = (text, label, action) => (
    <button type="button" className="btn" aria-label={label} disabled={state == null} aria-disabled={busy || undefined}
      onClick={once(action)}>{text}</button>
  )
  return (
    <div className="srow">
      <div className="lbl">
        <b>{name}</b>
        {state === 'waiting' && <span>{`Your browser opened ${driveCompanies[drive]}’s sign-in. Finish there, or cancel here.`}</span>}
      </div>
      {state && <span className="chip fixed-chip">{CHIPS[state]?.(status) ?? CHIPS.notConnected()}</span>}
      {state === 'waiting' ? button('Cancel', `Cancel connecting ${name}`, onCancel)
        : state === 'connected' ? button('Disconnect', `Disconnect ${name}`, onDisconnect)
          : button('Connect…', `Connect ${name}`, onConnect)}
      {state === 'signIn' && button('Disconnect', `Disconnect ${name}`, onDisconnect)}
    </div>
  )
}

/** A stack on a drive that this PC lacks, with its Add button. */
export function DriveStackOffer({ drive, found, twin, busy, onAdd }) {
  const pcs = joinNames(found.from ?? [])
  return (
    <div className="srow">
      <div className="lbl">
        <b className="sync-stack-name"><span className="tab-swatch" style={{ '--tab-color': `var(--c-${found.color ?? 'gray'})` }} />{found.name}</b>
        <span>{`${driveNames[drive]} · from ${pcs} · ${noteCount(found.notes ?? 0)}`}</span>
        {twin && <span>{`You already have a stack named ${found.name} here. This adds a second one.`}</span>}
      </div>
      <button type="button" className="btn" aria-label={`Add ${found.name} from ${pcs} to this PC`}
        aria-disabled={busy || undefined} onClick={() => { if (!busy) onAdd() }}>Add to this PC</button>
    </div>
  )
}

function addedText(found, twin) {
  const pcs = joinNames(found.from ?? [])
  if (twin) return `Added a second stack named ${found.name}, from ${pcs}. Yours is untouched.`
  const notes = found.notes ?? 0
  if (notes === 0) return `Added ${found.name} from ${pcs}.`
  return `Added ${found.name} from ${pcs}. ${notes === 1 ? 'Its 1 note is on its way.' : `Its ${noteCount(notes)} are on their way.`}`
}

// The line under the drives' stacks: what the looks found, or why not.
function lookLines(accounts, status, connected) {
  if (!accounts) return []
  if (connected.length === 0) return ['Connect a drive to see the stacks on it.']
  const looks = connected.map((drive) => status?.onDrive?.find((d) => d.drive === drive) ?? null)
  const failing = looks.filter((look) => look?.failed)
  const lines = []
  if (!status || looks.some((look) => look?.looking && !look.failed)) lines.push('Looking at your drives…')
  else if (failing.length === 0 && looks.every((look) => !look?.stacks?.length)) lines.push('Every stack on your drive is on this PC too.')
  for (const look of failing) {
    const name = driveNames[look.drive]
    if (look.failed === 'signIn') lines.push(`Sign in to ${name} again to see the stacks on it.`)
    else if (look.failed === 'offline') lines.push(`Offline, will retry. ${name}'s stacks show once it answers.`)
    else if (look.failed === 'listingTooLong') {
      lines.push(`${name}'s list of files was too long to read, so its stacks don't show. Will try again.`)
    }
    else lines.push(`Couldn't look at ${name} just now. Will try again.`)
  }
  return lines
}

export function SyncPage() {
  const accountsQ = useQuery(reads.syncAccounts(), ['accounts'])
  const statusQ = useQuery(reads.syncStatus(), areaBundles.syncStatus)
  const optionsQ = useQuery(reads.syncOptions(), ['sync'])
  const accounts = ready(accountsQ)
  const status = ready(statusQ)
  const options = ready(optionsQ)
  const rows = status?.stacks ?? []

  const connecting = useRunning()
  const disconnecting = useRunning()
  const saving = useRunning()
  const adding = useRunning()
  const savingOption = useRunning()
  const [messages, setMessages] = useState({})
  const tell = (area, text, problem = false) => setMessages((m) => ({ ...m, [area]: text == null ? null : { text, problem } }))
  const problemOf = (area) => (error) => tell(area, error?.message ?? String(error), true)
  const [menu, setMenu] = useState(null)
  const [focusStack, setFocusStack] = useState(null)
  const switches = useRef(new Map())

  useEffect(() => {
    syncPanel({ open: true }).catch(() => {})
    return () => { syncPanel({ open: false }).catch(() => {}) }
  }, [])

  const anySyncs = rows.some((row) => row.drive != null)
  const now = useMinuteClock(anySyncs)

  // The new stack's switch takes the focus once its row is listed.
  useEffect(() => {
    if (focusStack == null) return
    const target = switches.current.get(focusStack)
    if (target) {
      target.focus()
      setFocusStack(null)
    }
  }, [focusStack, rows])

  const accountOf = (drive) => accounts?.find((a) => a.drive === drive)?.status ?? null
  const connected = accounts ? DRIVES.filter((drive) => accountOf(drive)?.state === 'connected') : []
  const shownStatus = (drive) => {
    const account = accountOf(drive)
    if (!accounts) return null
    if (connecting.has(drive) && account?.state !== 'connected') return { state: 'waiting' }
    return account ?? { state: 'notConnected' }
  }
  const signInAgain = (drive) => rows.some((row) => row.drive === drive && row.state === 'signIn')
    || (accountOf(drive)?.state === 'connected' && status?.onDrive?.find((d) => d.drive === drive)?.failed === 'signIn')

  const connect = async (drive) => {
    tell('drives', null)
    connecting.start(drive)
    try {
      await syncConnect({ drive })
    } catch (error) {
      problemOf('drives')(error)
    } finally {
      connecting.end(drive)
      accountsQ.refetch()
    }
  }
  const cancel = (drive) => syncConnectCancel({ drive }).catch(problemOf('drives'))
  const disconnect = async (drive) => {
    if (disconnecting.has(drive)) return
    disconnecting.start(drive)
    try {
      await syncDisconnect({ drive })
      setMessages((m) => (m.drives?.problem ? m : {
        ...m, drives: { text: `Disconnected. Notes already copied stay put; new changes stop going to ${driveNames[drive]}.`, problem: false },
      }))
    } catch (error) {
      problemOf('drives')(error)
    } finally {
      disconnecting.end(drive)
      accountsQ.refetch()
      statusQ.refetch()
    }
  }

  const setSync = async (row, sync, said = null) => {
    saving.start(row.stackId)
    try {
      await stackUpdate({ id: row.stackId, patch: { sync } })
      if (said) tell('stacks', said)
    } catch (error) {
      problemOf('stacks')(error)
    } finally {
      saving.end(row.stackId)
      statusQ.refetch()
    }
  }

  const toggle = (row, target) => {
    if (saving.has(row.stackId)) return
    if (menu?.row.stackId === row.stackId) { setMenu(null); return }
    tell('stacks', null)
    if (row.drive) {
      setSync(row, 'off', `${row.name} stopped syncing here. Its copy on ${driveNames[row.drive]} stays where it is.`)
    } else if (connected.length === 0) {
      tell('stacks', 'Connect Google Drive or OneDrive first.')
    } else if (connected.length === 1) {
      setSync(row, connected[0])
    } else {
      const box = target.getBoundingClientRect()
      const below = box.bottom + 6
      const top = below + 110 > window.innerHeight ? Math.max(8, box.top - 116) : below
      setMenu({ row, anchor: target, top, left: Math.max(8, box.right - 170) })
    }
  }

  const add = async (drive, found) => {
    const key = `${drive}/${found.stackId}`
    if (adding.has(key) || disconnecting.has(drive)) return
    const twin = rows.some((row) => nameKey(row.name) === nameKey(found.name))
    adding.start(key)
    tell('found', null)
    try {
      const stack = await syncAdd({ drive, stackId: found.stackId })
      tell('found', addedText(found, twin))
      setFocusStack(stack?.id ?? null)
    } catch (error) {
      problemOf('found')(error)
    } finally {
      adding.end(key)
      statusQ.refetch()
    }
  }

  const setOption = async (which, value) => {
    if (savingOption.has(which)) return
    savingOption.start(which)
    tell('options', null)
    try {
      optionsQ.replace(await (which === 'vault' ? syncSetVault : syncSetAttachments)({ on: !value }))
    } catch (error) {
      problemOf('options')(error)
    } finally {
      savingOption.end(which)
    }
  }

  const both = connected.length === 2
  const lines = lookLines(accounts, status, connected)
  const running = !!status?.running

  return (
    <SettingsPanel title="Sync" lead="Sync is per stack. Nothing leaves this PC until you turn a stack on.">
      {accountsQ.read.status === 'failed' && (
        <LoadFailureBanner what="your drives" message={accountsQ.read.error.message} onRetry={accountsQ.refetch} />
      )}
      {DRIVES.map((drive) => (
        <DriveRow key={drive} drive={drive} status={shownStatus(drive)} signInAgain={!!signInAgain(drive)}
          busy={disconnecting.has(drive)} onConnect={() => connect(drive)} onCancel={() => cancel(drive)}
          onDisconnect={() => disconnect(drive)} />
      ))}
      {status?.recycled && (
        <p className="sync-note">OneDrive keeps what Quillory deletes in its recycle bin for up to 30 days, the plain copy of a note you sealed included. Empty the recycle bin on OneDrive to remove them sooner.</p>
      )}
      <Message message={messages.drives} label="Your drives" />
      {statusQ.read.status === 'failed' && (
        <LoadFailureBanner what="your stacks’ sync" message={statusQ.read.error.message} onRetry={statusQ.refetch} />
      )}
      <SettingRow title="Sync now" help={status ? statusSummary(status, now) : null}>
        <button type="button" className="btn" disabled={!status} aria-disabled={running || undefined} onClick={() => {
          if (running || !anySyncs) return
          syncNow().catch(problemOf('stacks'))
        }}>{running ? 'Syncing…' : 'Sync now'}</button>
      </SettingRow>

      <h2 className="sync-heading">Stacks on this PC</h2>
      {rows.map((row) => {
        const twin = twinLabel(row, rows)
        const on = row.drive != null
        const offersMenu = !on && both
        return (
          <div className="srow" key={row.stackId}>
            <div className="lbl">
              <b className="sync-stack-name"><span className="tab-swatch" style={{ '--tab-color': `var(--c-${row.color ?? 'gray'})` }} />{row.name}</b>
              <span>{rowSummary(row, now)}</span>
              {twin && <span>{twin.line}</span>}
              {row.conflicts > 0 && (
                <span className="sync-conflicts">
                  <TriangleAlert className="icon icon-xs" aria-hidden="true" />
                  {`${row.conflicts} changed on two PCs at once. Both kept; the older is tagged #conflict.`}
                </span>
              )}
            </div>
            <button type="button" className="switch" role="switch" aria-checked={on} aria-label={`Sync ${twin?.label ?? row.name}`}
              aria-haspopup={offersMenu ? 'menu' : undefined} aria-expanded={offersMenu ? menu?.row.stackId === row.stackId : undefined}
              aria-disabled={saving.has(row.stackId) || undefined}
              ref={(el) => { if (el) switches.current.set(row.stackId, el); else switches.current.delete(row.stackId) }}
              onClick={(event) => toggle(row, event.currentTarget)} />
          </div>
        )
      })}
      {menu && (
        <SyncTargetMenu name={menu.row.name} position={{ top: menu.top, left: menu.left }}
          anchor={menu.anchor} onClose={() => setMenu(null)}
          onPick={(drive) => { setMenu(null); menu.anchor.focus(); setSync(menu.row, drive) }} />
      )}
      <Message message={messages.stacks} label="Stacks on this PC" />

      <h2 className="sync-heading">On your drive</h2>
      <p className="sync-line">Stacks your other PCs sync that this one doesn't have. Nothing arrives until you add it, and nothing is ever merged.</p>
      {connected.flatMap((drive) => (status?.onDrive?.find((d) => d.drive === drive)?.stacks ?? []).map((found) => (
        <DriveStackOffer key={`${drive}/${found.stackId}`} drive={drive} found={found}
          twin={rows.some((row) => nameKey(row.name) === nameKey(found.name))}
          busy={adding.has(`${drive}/${found.stackId}`) || disconnecting.has(drive)} onAdd={() => add(drive, found)} />
      )))}
      {lines.map((line) => <p key={line} className="sync-look">{line}</p>)}
      <Message message={messages.found} label="On your drive" />
      {optionsQ.read.status === 'failed' && (
        <LoadFailureBanner what="this PC’s sync switches" message={optionsQ.read.error.message} onRetry={optionsQ.refetch} />
      )}

      <SettingRow title="Include Vault entries (sealed)"
        help="Sealed notes travel sealed, with the same passphrase on every PC. Off: a note you seal leaves the drive and stays only on the PC that sealed it.">
        <OptionSwitch label="Include Vault entries (sealed)" on={options?.vault ?? false} ready={!!options}
          busy={savingOption.has('vault')} onPress={() => setOption('vault', options.vault)} />
      </SettingRow>
      <SettingRow title="Sync attachments" help="Pictures and files travel with their notes.">
        <OptionSwitch label="Sync attachments" on={options?.attachments ?? true} ready={!!options}
          busy={savingOption.has('attachments')} onPress={() => setOption('attachments', options.attachments)} />
      </SettingRow>
      {messages.options?.problem && <ProblemBanner>{messages.options.text}</ProblemBanner>}
      <p className="sync-foot">Conflicts keep both copies and tag the older one #conflict.</p>
    </SettingsPanel>
  )
}

function OptionSwitch({ label, on, ready: isReady, busy, onPress }) {
  return (
    <button type="button" className="switch" role="switch" aria-checked={on} aria-label={label} disabled={!isReady}
      aria-disabled={busy || undefined} onClick={() => { if (!busy) onPress() }} />
  )
}
