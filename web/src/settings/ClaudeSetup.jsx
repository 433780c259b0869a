// The Claude block at the foot of the General page: the connection switch,
// which stacks Claude may see (the chooser), the hand-over to Claude Desktop
// and Claude Code, and when Claude last asked. The connection is turned on
// only once the stacks the user chose are saved and no other stack became
// visible meanwhile.
import { useEffect, useId, useRef, useState } from 'react'
import { copyText } from '../card/card_text.js'
import { useVisibleInterval } from '../notices/timers.js'
import { invokeCommand } from '../shell/bridge.js'
import { claudeDesktopAdd, reads, setGeneralSettings, stackList, stackUpdate } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { relativeTime } from '../ui/relative_time.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SwitchControl } from './controls.jsx'

const LAST_ASKED_MS = 10_000
const COPY_STATUS_MS = 6_000
const DESKTOP_START = 'It adds Quillory as an extension, and asks you first.'
const DESKTOP_SHOWN = 'Your file manager shows quillory.mcpb. In Claude Desktop, go to Settings > Extensions > Advanced settings, click Install Extension… and pick it.'
const CODE_START = 'Run this once in a terminal.'
const SHOWN_ELSEWHERE = 'A stack was shown to Claude elsewhere while you chose. Check the list again.'
const refusedSave = (error) => `Couldn’t save that. ${error?.message ?? ''}`.trim()

/** The title of the visibility row: empty until the list is read. */
export function visibleTitle(stacks) {
  if (!stacks) return ''
  const visible = stacks.filter((s) => s.claude).length
  if (visible === 0) return 'Claude can’t see any of your stacks yet.'
  return `Claude can see ${visible} of ${stacks.length} ${stacks.length === 1 ? 'stack' : 'stacks'}.`
}

/** Claude's last-asked line at `now`, or '' before the first tick. */
export function lastAskedLine(asked) {
  if (!asked) return ''
  if (asked.stamp == null) return 'Claude hasn’t asked since Quillory started.'
  const when = relativeTime(asked.stamp, asked.now)
  return when == null ? '' : `Claude last asked ${when}.`
}

// A row whose help is a status line named by the row's title.
function StatusRow({ title, status, wrapping = false, children }) {
  return (
    <div className={wrapping ? 'srow is-wrapping' : 'srow'}>
      <div className="lbl">
        <b>{title}</b>
        <span role="status" aria-label={title}>{status}</span>
      </div>
      {children}
    </div>
  )
}

function StackChooser({ chooser, saving, onTick, onSave, onCancel }) {
  const lead = useId()
  const note = useId()
  return (
    <DialogFrame title="Which stacks can Claude see?" width={420} busy={saving} onSubmit={onSave} onCancel={onCancel}
      describedBy={chooser.note ? `${lead} ${note}` : lead}>
      <div className="body">
        <p id={lead} className="claude-choose-lead">Claude can search, read and add notes only in the stacks you check. It never learns the others’ names.</p>
        <p id={note} className="claude-choose-note" role="status">{chooser.note ?? ''}</p>
        <div className="claude-choose-list" role="group" aria-label="Stacks">
          {chooser.stacks.map((s) => (
            <label key={s.id} className="check">
              <input type="checkbox" checked={chooser.ticks.has(s.id)} onChange={(e) => onTick(s.id, e.target.checked)} />
              <span className="tab-swatch" style={s.color ? { '--tab-color': `var(--c-${s.color})` } : undefined} />
              <span>{s.name}</span>
            </label>
          ))}
        </div>
      </div>
      <div className="actions">
        <button type="button" className="btn" aria-disabled={saving || undefined} onClick={() => { if (!saving) onCancel() }}>Cancel</button>
        <button type="submit" className="btn btn-primary" aria-disabled={saving || undefined}>Save</button>
      </div>
    </DialogFrame>
  )
}

export function ClaudeSetup({ general }) {
  const on = general.read.status === 'ready' && !!general.read.value.claudeConnection
  const stacks = useQuery(reads.stackList({ includeArchived: false }), ['stacks'])
  const code = useQuery(on ? reads.claudeCodeCommand() : null)
  const [chooser, setChooser] = useState(null) // {from, stacks, ticks, note}
  const [saving, setSaving] = useState(false)
  const [problem, setProblem] = useState(null)
  const [desktop, setDesktop] = useState(DESKTOP_START)
  const [codeStatus, setCodeStatus] = useState(CODE_START)
  const [asked, setAsked] = useState(null) // {now, stamp}
  const desktopRunning = useRef(false)
  const copyTimer = useRef(null)
  const switchSlot = useRef(null)
  const chooseButton = useRef(null)
  const askTicket = useRef(0)

  useEffect(() => () => clearTimeout(copyTimer.current), [])
  useEffect(() => { if (!on) setAsked(null) }, [on])
  useVisibleInterval(on, () => {
    const now = new Date()
    const ticket = ++askTicket.current
    invokeCommand(reads.claudeLastAsked().command, {}).then((stamp) => {
      if (ticket === askTicket.current) setAsked({ now, stamp: stamp ?? null })
    }, () => {})
  }, LAST_ASKED_MS)

  const listed = stacks.read.status === 'ready' ? stacks.read.value : null

  const openChooser = (from) => {
    if (saving || !listed) return
    setProblem(null)
    setChooser({ from, stacks: listed, ticks: new Set(listed.filter((s) => s.claude).map((s) => s.id)), note: null })
  }
  const closeChooser = () => {
    const from = chooser?.from
    setChooser(null)
    setTimeout(() => (from === 'switch' ? switchSlot.current?.querySelector('button') : chooseButton.current)?.focus(), 0)
  }
  const tick = (id, checked) => setChooser((c) => {
    const ticks = new Set(c.ticks)
    if (checked) ticks.add(id)
    else ticks.delete(id)
    return { ...c, ticks }
  })

  const save = async () => {
    if (saving || !chooser) return
    setSaving(true)
    const { from, ticks } = chooser
    try {
      const changed = chooser.stacks.filter((s) => !!s.claude !== ticks.has(s.id))
      for (const s of changed.filter((s) => s.claude)) await stackUpdate({ id: s.id, patch: { claude: false } })
      for (const s of changed.filter((s) => !s.claude)) await stackUpdate({ id: s.id, patch: { claude: true } })
      if (from === 'switch') {
        const fresh = await stackList({ includeArchived: false })
        if (fresh.some((s) => s.claude && !ticks.has(s.id))) {
          setChooser({ from, stacks: fresh, ticks: new Set([...ticks].filter((id) => fresh.some((s) => s.id === id))), note: SHOWN_ELSEWHERE })
          return
        }
        const answer = await setGeneralSettings({ patch: { claudeConnection: true } })
        general.replace(answer.settings)
      }
      closeChooser()
    } catch (error) {
      setProblem(refusedSave(error))
      closeChooser()
    } finally {
      setSaving(false)
    }
  }

  const turnOff = async () => {
    if (saving) return
    setSaving(true)
    setProblem(null)
    try {
      const answer = await setGeneralSettings({ patch: { claudeConnection: false } })
      general.replace(answer.settings)
    } catch (error) {
      setProblem(refusedSave(error))
    } finally {
      setSaving(false)
    }
  }

  const addToDesktop = async () => {
    if (desktopRunning.current) return
    desktopRunning.current = true
    setDesktop(DESKTOP_START)
    try {
      const answer = await claudeDesktopAdd()
      if (answer === 'shown') setDesktop(DESKTOP_SHOWN)
    } catch (error) {
      setDesktop(error?.code === 'claude_desktop_missing'
        ? 'Couldn’t find the extension. Reinstall Quillory, then try again.' : 'Couldn’t open the extension. Try again.')
    } finally {
      desktopRunning.current = false
    }
  }

  const command = code.read.status === 'ready' ? code.read.value : ''
  const copy = async () => {
    let said = 'Copied. Paste it into a terminal.'
    if (!command) said = 'Couldn’t copy that.'
    else {
      try { await copyText(command) } catch { said = 'Couldn’t copy that.' }
    }
    setCodeStatus(said)
    clearTimeout(copyTimer.current)
    copyTimer.current = setTimeout(() => setCodeStatus(CODE_START), COPY_STATUS_MS)
  }

  return (
    <div className="claude-setup">
      <h2 className="claude-heading">Claude</h2>
      <SettingRow title="Let Claude use my notes"
        help="Claude Desktop and Claude Code can search, read and add notes in the stacks you choose. The Vault is never shared.">
        <span ref={switchSlot} className="claude-switch-slot">
          <SwitchControl label="Let Claude use my notes" on={on} disabled={general.read.status !== 'ready'}
            onChange={(next) => (next ? openChooser('switch') : turnOff())} />
        </span>
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
      {stacks.read.status === 'failed' && <LoadFailureBanner what="your stacks" message={stacks.read.error.message} onRetry={stacks.refetch} />}
      {on && (
        <>
          <SettingRow title={visibleTitle(listed)} help={lastAskedLine(asked)}>
            <button ref={chooseButton} type="button" className="btn" onClick={() => openChooser('choose')}>Choose stacks…</button>
          </SettingRow>
          <StatusRow title="Claude Desktop" status={desktop}>
            <button type="button" className="btn" onClick={addToDesktop}>Add to Claude Desktop</button>
          </StatusRow>
          <StatusRow title="Claude Code" status={codeStatus} wrapping>
            <input className="field claude-cmd" readOnly spellCheck={false} aria-label="Command for Claude Code" value={command} />
            <button type="button" className="btn" onClick={copy}>Copy</button>
          </StatusRow>
        </>
      )}
      {chooser && <StackChooser chooser={chooser} saving={saving} onTick={tick} onSave={save} onCancel={closeChooser} />}
    </div>
  )
}
