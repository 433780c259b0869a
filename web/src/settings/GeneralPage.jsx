// The General page: the two global hotkeys, start-up and window behaviour,
// how cards and dates show, how long deleted notes and notices stay, and
// the Claude block.
import { setGeneralSettings } from '../shell/commands.js'
import { FixedChip, LoadFailureBanner, ProblemBanner, SegmentedControl, SettingRow, SettingsPanel, SwitchControl } from './controls.jsx'
import { ClaudeSetup } from './ClaudeSetup.jsx'
import { HotkeyRow } from './HotkeyRow.jsx'
import { useSavedSetting } from './useSavedSetting.js'

const LOGIN_ON_KEPT = 'Saved, but Quillory wasn’t added to the programs that start when you log in. Turn this off and on again to try again.'
const LOGIN_OFF_KEPT = 'Saved, but Quillory wasn’t taken off the programs that start when you log in. Turn this on and off again to try again.'

const SWITCHES = [
  ['launchAtLogin', 'Launch at login', 'Start Quillory when you log in.'],
  ['enterPops', 'Enter pops a note', 'Off: Shift+Enter pops and Enter is a new line. On: Enter pops and Shift+Enter is a new line.'],
  ['closeToTray', 'Close to tray', 'Quillory keeps running in the tray using about 160 MB. The window takes a moment to rebuild when you open it.'],
  ['keepPopWarm', 'Keep the Pop window warm in the tray', 'Faster reopen; uses more memory.'],
]

const CHOICES = [
  ['kindLabel', 'Card labels', null, [['off', 'Off'], ['topLeft', 'Top left'], ['bottomRight', 'Bottom right']]],
  ['editClick', 'Click to edit a note', null, [['single', 'Single click'], ['double', 'Double-click']]],
  ['dateFormat', 'Dates', null, [['written', 'Written'], ['short', 'Short'], ['system', 'System']]],
  ['trashRetention', 'Keep deleted notes', 'How long Delete keeps a note in the Trash. “Don’t keep” deletes it there and then, with no Undo. Whatever is already in the Trash stays until you empty it.',
    [['immediate', 'Don’t keep'], ['days7', '7 days'], ['days15', '15 days'], ['days30', '30 days']]],
  ['notices', 'Notices', 'How long a line like “Moved to Trash.” stays. It waits while you point at it, and a problem stays until you dismiss it.',
    [['manual', 'Manual'], ['seconds15', '15 seconds'], ['minute1', '1 minute'], ['minutes5', '5 minutes']]],
]

/** A general setting's saved value and its save, through `set_general_settings`. */
export function useGeneralSetting(general, field) {
  const ready = general.read.status === 'ready'
  return useSavedSetting({
    saved: ready ? general.read.value[field] : undefined,
    save: (value) => setGeneralSettings({ patch: { [field]: value } }),
    onSaved: (answer) => {
      general.replace(answer.settings)
      if (field === 'launchAtLogin' && answer.loginItemNotUpdated) return answer.settings.launchAtLogin ? LOGIN_ON_KEPT : LOGIN_OFF_KEPT
      return null
    },
  })
}

function GeneralSwitch({ general, field, title, help }) {
  const { value, choose, problem } = useGeneralSetting(general, field)
  return (
    <>
      <SettingRow title={title} help={help}>
        <SwitchControl label={title} on={!!value} disabled={value === undefined} onChange={choose} />
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
    </>
  )
}

function GeneralChoice({ general, field, title, help, choices }) {
  const { value, choose, problem } = useGeneralSetting(general, field)
  return (
    <>
      <SettingRow title={title} help={help}>
        <SegmentedControl label={title} value={value} disabled={value === undefined}
          choices={choices.map(([v, text]) => ({ value: v, text }))} onChange={choose} />
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
    </>
  )
}

export function GeneralPage({ general, hotkeys }) {
  const read = general.read
  const status = hotkeys?.status === 'ready' ? hotkeys.value : null
  return (
    <SettingsPanel title="General" lead="How Quillory starts, hides, and answers the keyboard.">
      {read.status === 'failed' && <LoadFailureBanner what="your settings" message={read.error.message} onRetry={general.refetch} />}
      {read.status === 'ready' && (
        <>
          <HotkeyRow which="pop" general={general} failure={status?.pop ?? null} />
          <HotkeyRow which="paste" general={general} failure={status?.paste ?? null} />
          {SWITCHES.map(([field, title, help]) => <GeneralSwitch key={field} general={general} field={field} title={title} help={help} />)}
          {CHOICES.map(([field, title, help, choices]) => (
            <GeneralChoice key={field} general={general} field={field} title={title} help={help} choices={choices} />
          ))}
          <SettingRow title="Single instance" help="Opening Quillory again just focuses the window that’s already running.">
            <FixedChip>Always on</FixedChip>
          </SettingRow>
          <ClaudeSetup general={general} />
        </>
      )}
    </SettingsPanel>
  )
}
