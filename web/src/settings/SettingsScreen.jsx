// SettingsScreen: the settings view the main window swaps in for its stage:
// the list of sections on the left, the chosen section's page on the right.
// Only the sections whose pages exist are listed; the others join the table
// as their pages land. Escape that nothing else took closes the screen.
import { Archive, Import, Info, Keyboard, LockKeyhole, Palette, RefreshCw, Save, Settings, Sparkles, SquarePen, StickyNote, Tag } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { AboutPage } from './AboutPage.jsx'
import { AppearancePage } from './AppearancePage.jsx'
import { ArchiveTrashPage } from './ArchiveTrashPage.jsx'
import { BackupsPage } from './BackupsPage.jsx'
import { EditorPage } from './EditorPage.jsx'
import { GeneralPage } from './GeneralPage.jsx'
import { ImportExportPage } from './ImportExportPage.jsx'
import { KeysPage } from './KeysPage.jsx'
import { SmartDetectionPage } from './SmartDetectionPage.jsx'
import { StacksPage } from './StacksPage.jsx'
import { SyncPage } from './SyncPage.jsx'
import { TagsPage } from './TagsPage.jsx'
import { VaultPage } from './VaultPage.jsx'

// In the list's order.
const SECTIONS = [
  { id: 'appearance', label: 'Appearance', Icon: Palette },
  { id: 'general', label: 'General', Icon: Settings },
  { id: 'sync', label: 'Sync', Icon: RefreshCw },
  { id: 'editor', label: 'Editor', Icon: SquarePen },
  { id: 'vault', label: 'Vault', Icon: LockKeyhole },
  { id: 'stacks', label: 'Stacks', Icon: StickyNote },
  { id: 'tags', label: 'Tags', Icon: Tag },
  { id: 'smart', label: 'Smart detection', Icon: Sparkles },
  { id: 'importexport', label: 'Import & export', Icon: Import },
  { id: 'backups', label: 'Backups', Icon: Save },
  { id: 'archivetrash', label: 'Archive & Trash', Icon: Archive },
  { id: 'keys', label: 'Keys', Icon: Keyboard },
  { id: 'about', label: 'About', Icon: Info },
]

/** The section to show for a requested one: itself when it is listed, else the first. */
export function sectionFor(id) {
  return SECTIONS.some((s) => s.id === id) ? id : SECTIONS[0].id
}

export function SettingsScreen({
  general, hotkeys, vault, onStoreLost, startAt = 'appearance', startList = 'archived', startTag = null, startStackId = null,
  asked = 0, stacks, onClose,
}) {
  // The screen's own state: the section, the Archive & Trash list and the
  // Tags start tag. Import & export's stack is always the one asked for,
  // else the current stack, so a visit to another section keeps it.
  const [section, setSection] = useState(() => sectionFor(startAt))
  const [list, setList] = useState(startList)
  const [tag, setTag] = useState(startTag)
  const seen = useRef(asked)
  const nav = useRef(null)
  if (seen.current !== asked) {
    seen.current = asked
    setSection(sectionFor(startAt))
    setList(startList)
    setTag(startTag)
  }

  useEffect(() => {
    const onKey = (event) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onClose()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [onClose])

  const onNavKey = (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return
    const buttons = [...nav.current.querySelectorAll('button')]
    const at = buttons.indexOf(document.activeElement)
    const n = buttons.length
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: n - 1 }[event.key]
    if (to === undefined || at < 0) return
    event.preventDefault()
    buttons[(to + n) % n].focus()
  }

  return (
    <div className="body-grid">
      <nav ref={nav} className="snav" aria-label="Settings sections" onKeyDown={onNavKey}>
        {SECTIONS.map(({ id, label, Icon }) => (
          <button key={id} type="button" className={id === section ? 'is-active' : undefined}
            aria-current={id === section ? 'page' : undefined} tabIndex={id === section ? 0 : -1}
            onClick={() => { setSection(id); setList(null); setTag(null) }}>
            <Icon className="icon" aria-hidden="true" />{label}
          </button>
        ))}
      </nav>
      {section === 'appearance' && <AppearancePage />}
      {section === 'general' && <GeneralPage general={general} hotkeys={hotkeys} />}
      {section === 'sync' && <SyncPage />}
      {section === 'editor' && <EditorPage />}
      {section === 'vault' && <VaultPage vault={vault} />}
      {section === 'stacks' && <StacksPage stacks={stacks} noticeTime={general?.read.status === 'ready' ? general.read.value.notices : undefined} />}
      {section === 'tags' && <TagsPage key={`${asked}`} startTag={tag} />}
      {section === 'smart' && <SmartDetectionPage />}
      {section === 'importexport' && (
        <ImportExportPage key={`${asked}`}
          currentStackId={startStackId ?? (general?.read.status === 'ready' ? general.read.value.currentStack ?? null : null)} />
      )}
      {section === 'backups' && <BackupsPage onStoreLost={onStoreLost} />}
      {section === 'archivetrash' && <ArchiveTrashPage key={`${asked}`} list={list ?? 'archived'} />}
      {section === 'keys' && <KeysPage general={general} />}
      {section === 'about' && <AboutPage />}
    </div>
  )
}
