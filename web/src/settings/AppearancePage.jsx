// The Appearance page: the theme picker, Reload themes, and the other
// appearance settings: the theme shelf switch, mode, theme per stack,
// density, motion, the default paper colour and how Random picks colours.
import { useRef, useState } from 'react'
import { addedTheme, ThemeActions } from '../appearance/ThemeActions.jsx'
import { ThemePicker } from '../appearance/ThemePicker.jsx'
import { THEME_SHELF_HOST } from '../appearance/theme_list.js'
import { PaperColorDots } from '../capture/CaptureBox.jsx'
import { usePaperPick, writePaperPick } from '../capture/paper.js'
import {
  loadInstalledThemes, resolveMode, settleAppearanceChoice, showAppearanceChoice, useInstalledThemes, useSystemDark,
} from '../shell/appearance.js'
import { reads, setAppearanceSettings, setThemeShelfEnabled } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { LoadFailureBanner, ProblemBanner, SegmentedControl, SettingRow, SettingsPanel, SwitchControl } from './controls.jsx'
import { useSavedSetting } from './useSavedSetting.js'

const SHELF_HELP = `Get more themes… reads the theme list, pictures and the theme you pick from ${THEME_SHELF_HOST}, only when you open it. Nothing about you or your notes is sent.`
const MODES = [{ value: 'light', text: 'Light' }, { value: 'dark', text: 'Dark' }, { value: 'system', text: 'System' }]
const DENSITIES = [{ value: 'comfortable', text: 'Comfortable' }, { value: 'compact', text: 'Compact' }]
const PICKS = [{ value: 'random', text: 'Random' }, { value: 'cycle', text: 'Cycle' }]

/** The patch that saves a default paper choice: a colour, null (none) or "random". */
export const defaultPaperPatch = (choice) =>
  ({ defaultPaper: choice == null || choice === 'random' ? { op: 'clear' } : { op: 'set', value: choice } })

// One appearance field saved through set_appearance_settings. Fields that
// change the window are worn at once while they save.
function useAppearanceField(appearance, field, { shown = false } = {}) {
  const ready = appearance.read.status === 'ready'
  return useSavedSetting({
    saved: ready ? appearance.read.value[field] : undefined,
    save: async (value) => {
      if (shown) showAppearanceChoice({ [field]: value })
      try {
        const saved = await setAppearanceSettings({ patch: { [field]: value } })
        if (shown) settleAppearanceChoice(field, value, saved)
        return saved
      } catch (error) {
        if (shown) settleAppearanceChoice(field, value)
        throw error
      }
    },
    onSaved: (answer) => { appearance.replace(answer); return null },
  })
}

function ReloadThemes({ shelfOn, installed, selectedId, mode }) {
  const [reloading, setReloading] = useState(false)
  const [problem, setProblem] = useState(null)
  const running = useRef(false)
  const reload = async () => {
    if (running.current) return
    running.current = true
    setReloading(true)
    try {
      await loadInstalledThemes()
      setProblem(null)
    } catch (error) {
      setProblem(`Couldn’t read your themes folder. ${error?.message ?? ''}`.trim())
    } finally {
      running.current = false
      setReloading(false)
    }
  }
  return (
    <div className="theme-actions-block">
      <ThemeActions selectedId={selectedId} selected={(installed.themes ?? []).find((t) => t.id === selectedId) ?? null}
        added={addedTheme(selectedId, installed)} shelf={shelfOn ?? undefined} mode={mode}>
        <button type="button" className="btn" aria-busy={reloading} onClick={reload}>Reload themes</button>
      </ThemeActions>
      {shelfOn === false && <p className="theme-note theme-note-first">Theme shelf is off. Turn it on below.</p>}
      <p className="theme-note theme-note-first">Your own themes live in a themes folder beside your notes, one folder per theme with theme.json and theme.css. Edit one and press Reload themes — no restart.</p>
      <p className="theme-note">Packages are checked for metadata, scoped styles, contrast in both modes, and bounded local PNG/WebP images and WOFF2 fonts. Older CSS-only themes still load with basic bounds, but are not validated packages.</p>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
      {(installed.skipped ?? []).map((skip) => (
        <ProblemBanner key={skip.id} announce={false}>
          Quillory skipped the theme in <code>{`themes/${skip.id}`}</code>{`: ${skip.problem}`}
        </ProblemBanner>
      ))}
    </div>
  )
}

function ShelfSwitch({ shelf }) {
  const read = shelf.read
  const { value, choose, problem } = useSavedSetting({
    saved: read.status === 'ready' ? read.value : undefined,
    save: (enabled) => setThemeShelfEnabled({ enabled }),
    onSaved: (answer) => { shelf.replace(answer); return null },
  })
  return (
    <>
      <SettingRow title="Theme shelf (network)" help={SHELF_HELP}>
        <SwitchControl label="Theme shelf (network)" on={value ?? true} disabled={value === undefined} onChange={choose} />
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
      {read.status === 'failed' && <ProblemBanner>{`Couldn’t read the theme shelf switch. ${read.error.message}`}</ProblemBanner>}
    </>
  )
}

export function AppearancePage() {
  const appearance = useQuery(reads.appearanceSettings(), ['appearance'])
  const shelf = useQuery(reads.themeShelfEnabled(), ['settings'])
  const installed = useInstalledThemes()
  const systemDark = useSystemDark()
  const pick = usePaperPick()
  const settings = appearance.read.status === 'ready' ? appearance.read.value : null

  const theme = useAppearanceField(appearance, 'theme', { shown: true })
  const mode = useAppearanceField(appearance, 'mode', { shown: true })
  const perStack = useAppearanceField(appearance, 'themePerStack', { shown: true })
  const density = useAppearanceField(appearance, 'density', { shown: true })
  const motion = useAppearanceField(appearance, 'motion', { shown: true })
  const paper = useSavedSetting({
    saved: settings ? (pick.randomDefault ? 'random' : settings.defaultPaper ?? null) : undefined,
    save: (choice) => setAppearanceSettings({ patch: defaultPaperPatch(choice) }).then((answer) => ({ answer, choice })),
    onSaved: ({ answer, choice }) => {
      appearance.replace(answer)
      writePaperPick({ randomDefault: choice === 'random' })
      return null
    },
  })
  const unread = settings === null
  const shownMode = resolveMode(mode.value ?? 'system', systemDark)

  return (
    <SettingsPanel title="Appearance" lead="Every theme shares one layout and one keyboard model. A theme changes colors, type, shapes, and a few surfaces. Pick by eye.">
      {appearance.read.status === 'failed' && (
        <LoadFailureBanner what="Appearance" message={appearance.read.error.message} onRetry={appearance.refetch} />
      )}
      <ThemePicker theme={theme.value} mode={shownMode} installed={installed} onPick={theme.choose} />
      {theme.problem && <ProblemBanner>{theme.problem}</ProblemBanner>}
      <ReloadThemes shelfOn={shelf.read.status === 'ready' ? shelf.read.value : null} installed={installed}
        selectedId={theme.value} mode={shownMode} />
      <ShelfSwitch shelf={shelf} />
      <SettingRow title="Mode" help="Light, Dark, or follow the system.">
        <SegmentedControl label="Mode" choices={MODES} value={mode.value} disabled={unread} onChange={mode.choose} />
      </SettingRow>
      {mode.problem && <ProblemBanner>{mode.problem}</ProblemBanner>}
      <SettingRow title="Theme per stack" help="Let each stack pick its own theme. Work can be Basic while Random is Bubble. Pick each one in Settings > Stacks.">
        <SwitchControl label="Theme per stack" on={perStack.value ?? false} disabled={unread} onChange={perStack.choose} />
      </SettingRow>
      {perStack.problem && <ProblemBanner>{perStack.problem}</ProblemBanner>}
      <SettingRow title="Density" help="Comfortable or compact notes.">
        <SegmentedControl label="Density" choices={DENSITIES} value={density.value} disabled={unread} onChange={density.choose} />
      </SettingRow>
      <SettingRow title="Motion" help="Add animations, hover lifts. Off automatically when your system asks for reduced motion.">
        <SwitchControl label="Motion" on={motion.value ?? true} disabled={unread} onChange={motion.choose} />
      </SettingRow>
      <SettingRow title="Default paper color" help="New notes start with this color. None means plain paper; Random gives each one a color unlike the note beside it.">
        <PaperColorDots label="Default paper color" value={paper.value ?? null} disabled={unread}
          onChange={paper.choose} onRandom={() => paper.choose('random')} />
      </SettingRow>
      <SettingRow title="How Random picks" help="Random takes any color unlike its neighbors. Cycle takes the next one in the palette, so a run of notes comes out evenly mixed. This PC only.">
        <SegmentedControl label="How Random picks" choices={PICKS} value={pick.method} onChange={(method) => writePaperPick({ method })} />
      </SettingRow>
      {density.problem && <ProblemBanner>{density.problem}</ProblemBanner>}
      {motion.problem && <ProblemBanner>{motion.problem}</ProblemBanner>}
      {paper.problem && <ProblemBanner>{paper.problem}</ProblemBanner>}
    </SettingsPanel>
  )
}
