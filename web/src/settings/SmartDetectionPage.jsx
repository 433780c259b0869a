// The Smart detection page: which kinds detection may give, due
// notifications, fetching link titles, and the local suggestions.
import { useState } from 'react'
import { reads, setDetectionSettings, setLinkTitlesEnabled, setOrganizationSettings } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel, SwitchControl } from './controls.jsx'
import { useSavedSetting } from './useSavedSetting.js'

const KINDS = [
  ['code', 'Code'], ['todo', 'To-dos'], ['link', 'Links'],
  ['secret', 'Secrets', 'Cards ask “Looks like a secret.” about key-shaped text. Off, they stop asking; the capture box still offers the Vault.'],
  ['phone', 'Phone numbers'], ['color', 'Colors'], ['part', 'Part numbers'], ['prompt', 'Prompts'], ['long', 'Long notes'],
]
const SUGGESTIONS = [
  ['tags', 'Suggest tags from existing tags'],
  ['stacks', 'Suggest a stack from matching words'],
  ['duplicates', 'Hint duplicates and similar notes'],
  ['archive', 'Suggest archiving old notes', 'Untouched for 30 days, or done for seven days. Pinned notes stay put.'],
  ['tend', 'Weekly tend nudge', 'A small reminder in the stack. Never a notification or a dialog.'],
]

function DetectionSwitch({ label, help, saved, patch, query }) {
  const { value, choose, problem } = useSavedSetting({
    saved,
    save: (on) => setDetectionSettings({ patch: patch(on) }),
    onSaved: (answer) => { query.replace(answer); return null },
  })
  return (
    <>
      <SettingRow title={label} help={help}>
        <SwitchControl label={label} on={!!value} disabled={value === undefined} onChange={choose} />
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
    </>
  )
}

function DetectionKinds() {
  const query = useQuery(reads.detectionSettings(), ['settings'])
  const value = query.read.status === 'ready' ? query.read.value : null
  return (
    <>
      {query.read.status === 'failed' && <LoadFailureBanner what="Detection settings" message={query.read.error.message} onRetry={query.refetch} />}
      <p className="settings-note">Choose which kinds new and edited notes can detect. Existing notes keep their kind until edited.</p>
      {KINDS.map(([kind, label, help]) => (
        <DetectionSwitch key={kind} label={label} help={help} saved={value ? value.enabled?.[kind] ?? false : undefined}
          patch={(enabled) => ({ kind, enabled })} query={query} />
      ))}
      <DetectionSwitch label="Due notifications" help="Notify for confirmed due dates while Quillory is running. Note text stays out of notifications."
        saved={value ? !!value.reminders : undefined} patch={(reminders) => ({ reminders })} query={query} />
    </>
  )
}

// One save at a time, then the read again; a failure keeps the command's message.
function useSaveThenRead(query) {
  const [saving, setSaving] = useState(false)
  const [problem, setProblem] = useState(null)
  const save = async (send) => {
    if (saving) return
    setSaving(true)
    setProblem(null)
    try {
      await send()
      query.refetch()
    } catch (error) {
      setProblem(error.message)
    } finally {
      setSaving(false)
    }
  }
  return { saving, problem, save }
}

function LinkTitlesRow() {
  const query = useQuery(reads.linkTitlesEnabled(), ['settings'])
  const { saving, problem, save } = useSaveThenRead(query)
  const on = query.read.status === 'ready' && query.read.value === true
  const change = (enabled) => save(() => setLinkTitlesEnabled({ enabled }))
  return (
    <>
      <SettingRow title="Fetch link titles" help="Off by default. When on, a link card can fetch its title when you ask. This sends the URL to that website. Vault entries are excluded. Turning this off clears cached titles.">
        <SwitchControl label="Fetch link titles (network)" on={on} disabled={query.read.status !== 'ready' || saving} onChange={change} />
      </SettingRow>
      {saving && <p role="status" className="settings-note">Saving link title preference…</p>}
      {problem && <p role="alert" className="field-problem">{problem}</p>}
      {query.read.status === 'failed' && (
        <div role="alert" className="field-problem">
          {query.read.error.message} <button type="button" className="btn" onClick={query.refetch}>Retry</button>
        </div>
      )}
    </>
  )
}

function LocalSuggestions() {
  const query = useQuery(reads.organizationSettings(), ['settings'])
  const { saving, problem, save } = useSaveThenRead(query)
  if (query.read.status === 'loading') return <p role="status" className="settings-note">Loading local suggestions…</p>
  if (query.read.status === 'failed') return <LoadFailureBanner what="local suggestions" message={query.read.error.message} onRetry={query.refetch} />
  const value = query.read.value
  const change = (key) => (on) => save(() => setOrganizationSettings({ patch: { [key]: on } }))
  return (
    <>
      {SUGGESTIONS.map(([key, label, help]) => (
        <SettingRow key={key} title={label} help={help}>
          <SwitchControl label={label} on={!!value[key]} disabled={saving} onChange={change(key)} />
        </SettingRow>
      ))}
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
    </>
  )
}

export function SmartDetectionPage() {
  return (
    <SettingsPanel title="Smart detection" lead="Local suggestions offer a choice. Notes change only when you accept.">
      <DetectionKinds />
      <LinkTitlesRow />
      <LocalSuggestions />
    </SettingsPanel>
  )
}
