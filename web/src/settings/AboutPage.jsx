// The About page: the version, the tip button and what leaves this PC.
import { useState } from 'react'
import { openUrl } from '../card/card_text.js'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { LoadFailureBanner, ProblemBanner, SettingRow, SettingsPanel } from './controls.jsx'

/** The maker's tip page; it opens in the browser through the shell's opener. */
export const TIP_PAGE = 'https://buymeacoffee.com/quillory'
const TIP_HOST = new URL(TIP_PAGE).host

export function AboutPage() {
  const version = useQuery(reads.appVersion())
  const [problem, setProblem] = useState(null)
  const tip = async () => {
    setProblem(null)
    try {
      await openUrl(TIP_PAGE)
    } catch (error) {
      setProblem(error?.message ?? 'Couldn’t open that link.')
    }
  }
  return (
    <SettingsPanel title="About" lead="Notes in stacks, drawn as cards.">
      {version.read.status === 'failed' && <LoadFailureBanner what="the version" message={version.read.error.message} onRetry={version.refetch} />}
      <SettingRow title="Version" help="Quillory for Linux.">
        <span className="about-version">{version.read.status === 'ready' ? String(version.read.value) : '—'}</span>
      </SettingRow>
      <SettingRow title="Quillory is free" help="Nothing is gated. No account, no key, no trial.">
        <button type="button" className="btn" onClick={tip}>Buy me a coffee</button>
      </SettingRow>
      {problem && <ProblemBanner>{problem}</ProblemBanner>}
      <p className="about-small">{`If it replaced your text file, that is the whole pitch. The button opens ${TIP_HOST} in your browser.`}</p>
      <p className="about-small">
        Quillory has no analytics and no update check. Your notes stay in one folder on this PC, and nothing leaves it unless you ask: pressing the button above, turning on Fetch link titles in Smart detection, or setting up sync later.
      </p>
    </SettingsPanel>
  )
}
