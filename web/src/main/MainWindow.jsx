// MainWindow: the shell of the main window once the notes are open. It owns
// what the window shares: the open stacks and smart stacks and which one is
// current, the current stream query, the search, the notices, and the
// window-wide keys; and it composes the tabs, the stage with the capture box
// and the stream, the title bar tools and the status bar.
import { ArrowLeft, Sparkles } from 'lucide-react'
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { CaptureArea } from '../capture/CaptureArea.jsx'
import { NoticeLine, noticeDurations } from '../notices/NoticeLine.jsx'
import { useCountdown } from '../notices/timers.js'
import { SearchDialog } from '../search/SearchDialog.jsx'
import { setBodyView, writeAppearanceMirror } from '../shell/appearance.js'
import { areaBundles } from '../shell/areas.js'
import { invokeCommand } from '../shell/commands.js'
import { onStackMenu } from '../shell/events.js'
import { useQuery } from '../shell/query.js'
import { SettingsScreen } from '../settings/SettingsScreen.jsx'
import { sampleNotes, useFirstRunCheck } from '../stream/first_run.js'
import { StackStream } from '../stream/StackStream.jsx'
import { useStackViewChoices } from '../stream/stack_view_choices.js'
import { StackTabStrip } from './StackTabStrip.jsx'
import { StatusBar } from './StatusBar.jsx'
import { STACK_PANEL_ID, stackTabId } from './tab_logic.js'
import { TipPrompt } from './TipPrompt.jsx'
import { TitleTools } from './TitleTools.jsx'
import { useOpenNoteRequests } from './window_handle.js'
import { PendingNotesBanner } from './PendingNotesBanner.jsx'
import { OpeningSkeleton, WindowFrame } from './WindowFrame.jsx'

export const REVEAL_GIVES_UP_MS = 3000
const SMART_REFRESH_MS = 60000
const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
const problem = (sentence, error) => ({ kind: 'problem', text: `${sentence} ${error?.message ?? ''}`.trim() })
const openUrl = (url) => invokeCommand('plugin:opener|open_url', { url })

// A smart stack drawn as a tab.
const smartTab = (s, i) => ({
  id: s.id, name: s.name, color: null, sort: i, theme: null, view: s.view ?? 'stream', sync: 'off',
  filters: { filter: s.filter ?? 'all', sort: s.sort ?? 'newest', tag: s.tag ?? null }, claude: false, archivedAt: null,
})

function useLatestCall() {
  const n = useRef(0)
  return () => {
    const mine = ++n.current
    return () => mine === n.current
  }
}

export function MainWindow({ onStoreLost, onStackTheme, pending = null }) {
  const stacksQ = useQuery('stack_list', { includeArchived: false }, ['stacks'])
  const smartQ = useQuery('smart_stack_list', {}, ['settings'])
  const generalQ = useQuery('general_settings', {}, areaBundles.generalSettings)
  const vaultQ = useQuery('vault_status', {}, ['vault'], ['vault-locked', 'vault-unlocked'])
  const stacks = stacksQ.read.status === 'ready' ? stacksQ.read.value : null
  const general = generalQ.read.status === 'ready' ? generalQ.read.value : null
  const vault = vaultQ.read.status === 'ready' ? vaultQ.read.value : null
  const smartList = smartQ.read.status === 'ready' ? smartQ.read.value : []

  const [switching, setSwitching] = useState(null)
  const [smartId, setSmartId] = useState(null)
  const [smartShown, setSmartShown] = useState(null) // a smart stack being saved
  const [order, setOrder] = useState(null) // a tab order being saved
  const [notice, setNotice] = useState(null)
  const [searchOpen, setSearchOpen] = useState(false)
  const searchBack = useRef(null)
  const [reveal, setReveal] = useState(null)
  const [addingSamples, setAddingSamples] = useState(false)
  const [retryingLoad, setRetryingLoad] = useState(false)
  const [lastCount, setLastCount] = useState(null)
  const [settings, setSettings] = useState({ open: false, at: null, list: null, asked: 0 })
  const editGuard = useRef(null)
  const focusTabOnReturn = useRef(null)
  const latestSwitch = useLatestCall()
  const latestReorder = useLatestCall()

  const say = useCallback((n) => setNotice(n), [])

  // Store gone under the window: the top level checks it again.
  const storeGone = [stacksQ.read, generalQ.read].some((r) => r.status === 'failed' && r.error.code === 'no_store')
  useEffect(() => { if (storeGone) onStoreLost() }, [storeGone, onStoreLost])

  const orderedStacks = useMemo(() => {
    if (!stacks) return null
    if (!order) return stacks
    const byId = new Map(stacks.map((s) => [s.id, s]))
    return order.map((id) => byId.get(id)).filter(Boolean)
  }, [stacks, order])
  const smartTabs = useMemo(() => smartList.map((s, i) => (smartShown?.id === s.id ? smartTab(smartShown, i) : smartTab(s, i))), [smartList, smartShown])
  const smartIds = useMemo(() => new Set(smartTabs.map((s) => s.id)), [smartTabs])

  const storedCurrent = general?.currentStack ?? null
  const current = useMemo(() => {
    if (!orderedStacks) return null
    const byId = (id) => orderedStacks.find((s) => s.id === id) ?? null
    return byId(switching) ?? byId(storedCurrent) ?? orderedStacks[0] ?? null
  }, [orderedStacks, switching, storedCurrent])
  const smart = smartId ? smartTabs.find((s) => s.id === smartId) ?? null : null

  const viewChoices = useStackViewChoices(stacksQ, (stack, error) => say(problem(`Couldn’t save that choice for ${stack.name}.`, error)))
  const choice = smart ? { filters: smart.filters, view: smart.view } : current ? viewChoices.of(current) : { filters: { filter: 'all', sort: 'newest', tag: null }, view: 'stream' }

  const indexCommand = smart ? 'smart_stack_index' : current ? 'stream_index' : null
  const indexArgs = smart ? { id: smart.id } : current ? { query: { stackId: current.id, filter: choice.filters.filter, sort: choice.filters.sort, tag: choice.filters.tag ?? null } } : null
  const index = useQuery(indexCommand, indexArgs, ['notes', 'stacks', 'settings'])
  const refetchIndex = index.refetch
  const smartShownId = smart?.id ?? null
  useEffect(() => {
    if (!smartShownId) return undefined
    const timer = setInterval(() => refetchIndex(), SMART_REFRESH_MS)
    return () => clearInterval(timer)
  }, [smartShownId, refetchIndex])
  const shownId = smart?.id ?? current?.id ?? null
  useEffect(() => {
    if (index.read.status === 'ready') setLastCount({ stackId: shownId, notes: index.read.value.stackCount })
    else if (index.read.status === 'failed') setLastCount({ stackId: shownId, notes: null })
  }, [index.read, shownId])

  // The current stack's theme and view.
  const loaded = !!stacks && !!general
  useEffect(() => { if (loaded) onStackTheme(current?.theme ?? null) }, [loaded, current?.theme, onStackTheme])
  useLayoutEffect(() => {
    setBodyView(document, choice.view)
    writeAppearanceMirror(localStorage, { view: choice.view === 'grid' ? 'grid' : 'stream' })
  }, [choice.view])

  // Vault countdown.
  const deadline = vault?.state === 'unlocked' ? vault.expiresAt : null
  const vaultLeft = useCountdown(deadline)
  const refetchVault = vaultQ.refetch
  useEffect(() => { if (deadline && vaultLeft === 0) refetchVault() }, [deadline, vaultLeft, refetchVault])

  const guard = useCallback(async (options = {}) => (editGuard.current ? editGuard.current(options) : true), [])

  const choose = useCallback(async (id) => {
    if (smartIds.has(id)) {
      if (!(await guard())) return false
      setReveal(null)
      setSmartId(id)
      return true
    }
    if (smartId) {
      if (!(await guard())) return false
      setSmartId(null)
    }
    setReveal(null)
    if (id === storedCurrent && switching === null) return true
    if (id !== current?.id && !(await guard())) return false
    const stack = orderedStacks?.find((s) => s.id === id)
    setSwitching(id)
    const latest = latestSwitch()
    try {
      const saved = await invokeCommand('set_general_settings', { patch: { currentStack: { op: 'set', value: id } } })
      if (!latest()) return true
      generalQ.replace(saved.settings)
      setSwitching(null)
      return true
    } catch (error) {
      if (!latest()) return false
      setSwitching(null)
      say(problem(`Couldn't open ${stack?.name ?? 'that stack'}.`, error))
      return false
    }
  }, [smartIds, smartId, guard, storedCurrent, switching, current, orderedStacks, latestSwitch, generalQ, say])

  const onChoose = useCallback(async (next) => {
    if (smart) {
      const input = { name: smart.name, filter: next.filters?.filter ?? smart.filters.filter, sort: next.filters?.sort ?? smart.filters.sort, tag: next.filters?.tag ?? smart.filters.tag, view: next.view ?? smart.view }
      setSmartShown({ ...smart, ...input })
      try {
        await invokeCommand('smart_stack_save', { id: smart.id, input })
        smartQ.refetch()
        setSmartShown(null)
        return true
      } catch (error) {
        setSmartShown(null)
        say(problem('Couldn’t save the smart stack.', error))
        return false
      }
    }
    if (!current) return false
    return viewChoices.choose(current, next)
  }, [smart, smartQ, current, viewChoices, say])

  // Tab actions.
  const create = useCallback(async (name) => {
    try {
      const stack = await invokeCommand('stack_create', { new: { name, color: null, theme: null } })
      stacksQ.replace([...(stacks ?? []), stack])
      choose(stack.id)
      return stack
    } catch (error) {
      return error
    }
  }, [stacks, stacksQ, choose])

  const archive = useCallback(async (id) => {
    if (smartIds.has(id)) {
      if (!(await guard())) return
      try {
        await invokeCommand('smart_stack_remove', { id })
        if (smartId === id) setSmartId(null)
        smartQ.refetch()
      } catch (error) {
        say(problem('Couldn’t remove that smart stack.', error))
      }
      return
    }
    const stack = orderedStacks?.find((s) => s.id === id)
    const name = stack?.name || 'That stack'
    if ((orderedStacks?.length ?? 0) <= 1) {
      say({ kind: 'problem', text: `${name} is your only open stack, so it stays. Make another one first.` })
      return
    }
    if (id === current?.id && !(await guard({ end: true }))) return
    try {
      await invokeCommand('stack_archive', { id })
      say({
        kind: 'archived', text: `Archived ${name}.`,
        undo: async () => {
          setNotice(null)
          focusTabOnReturn.current = id
          try {
            await invokeCommand('stack_unarchive', { id })
          } catch (error) {
            say(problem(`Couldn’t bring back ${name}.`, error))
          }
        },
      })
    } catch (error) {
      say(problem(`Couldn’t archive ${name}.`, error))
    }
  }, [smartIds, smartId, smartQ, orderedStacks, current, guard, say])

  useEffect(() => {
    const id = focusTabOnReturn.current
    if (id && stacks?.some((s) => s.id === id)) {
      focusTabOnReturn.current = null
      document.getElementById(stackTabId(id))?.focus()
    }
  }, [stacks])

  const reorder = useCallback(async (ids) => {
    const known = new Set((stacks ?? []).map((s) => s.id))
    const next = ids.filter((id) => known.has(id))
    setOrder(next)
    const latest = latestReorder()
    try {
      await invokeCommand('stack_reorder', { ids: next })
      if (!latest()) return
      const byId = new Map(stacks.map((s) => [s.id, s]))
      stacksQ.replace(next.map((id) => byId.get(id)).filter(Boolean))
      setOrder(null)
    } catch (error) {
      if (!latest()) return
      setOrder(null)
      say(problem('Couldn’t move that tab.', error))
    }
  }, [stacks, stacksQ, latestReorder, say])

  // The native stack menu. Listened to once: every listener costs the shell
  // a call, and the stack list changes with every switch of stack.
  const stacksRead = useRef(stacksQ.read)
  stacksRead.current = stacksQ.read
  useEffect(() => {
    let unlisten = null
    let live = true
    onStackMenu(async (payload) => {
      const read = stacksRead.current
      const stack = read.status === 'ready' ? read.value.find((s) => s.id === payload?.stackId) : null
      if (!stack) return
      if (payload.action === 'claude-on' || payload.action === 'claude-off') {
        try {
          await invokeCommand('stack_update', { id: stack.id, patch: { claude: payload.action === 'claude-on' } })
        } catch (error) {
          say(problem('Couldn’t save that.', error))
        }
      }
    }).then((u) => { if (live) unlisten = u; else u().catch(() => {}) }, () => {})
    return () => { live = false; unlisten?.().catch(() => {}) }
  }, [say])

  // The settings screen, opened at a section (and list); the stage stays
  // mounted behind it, hidden.
  const openSettings = useCallback(async (at, list = null) => {
    if (!(await guard({ end: true }))) return false
    setSettings((s) => ({ open: true, at, list, asked: s.asked + 1 }))
    return true
  }, [guard])
  const closeSettings = useCallback(() => {
    setSettings((s) => ({ ...s, open: false }))
    setTimeout(() => document.getElementById('settings-button')?.focus(), 0)
  }, [])
  const openRemoved = useCallback((list) => openSettings('archivetrash', list), [openSettings])

  // Revealing a note (search, open requests).
  const revealNote = useCallback(async (note, back) => {
    setSettings((s) => (s.open ? { ...s, open: false } : s))
    const ok = await choose(note.stackId)
    if (!ok) { back?.focus?.(); return }
    const target = { stackId: note.stackId, noteId: note.id }
    setReveal(target)
    setTimeout(() => {
      if (document.activeElement && document.activeElement !== document.body) return
      ;(document.getElementById(STACK_PANEL_ID) ?? back)?.focus?.()
    }, 0)
    setTimeout(() => setReveal((r) => (r === target ? null : r)), REVEAL_GIVES_UP_MS)
  }, [choose])

  useOpenNoteRequests(async (noteId) => {
    let notes
    try {
      notes = await invokeCommand('notes_by_ids', { ids: [noteId] })
    } catch {
      return
    }
    const note = notes?.[0]
    if (!note) return
    const back = searchOpen ? searchBack.current : document.activeElement
    setSearchOpen(false)
    revealNote({ id: note.id, stackId: note.stackId }, back)
  })

  const openHit = useCallback(async (hit) => {
    if (hit.stackArchived) {
      try {
        const stack = await invokeCommand('stack_unarchive', { id: hit.stackId })
        const list = [...(stacks ?? []).filter((s) => s.id !== stack.id), stack]
          .sort((a, b) => (a.sort - b.sort) || (a.id < b.id ? -1 : 1))
        stacksQ.replace(list)
      } catch (error) {
        return `Couldn’t bring back that note’s stack. ${error.message}`
      }
    }
    setSearchOpen(false)
    revealNote({ id: hit.noteId, stackId: hit.stackId }, searchBack.current)
    return null
  }, [stacks, stacksQ, revealNote])

  const popFromSearch = useCallback(async (text) => {
    if (!current) return 'There’s no open stack to pop into.'
    try {
      await invokeCommand('note_create', {
        stackId: current.id,
        new: { html: `<p>${escapeHtml(text)}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
      })
    } catch (error) {
      return `Couldn’t pop that. ${error.message}`
    }
    setSearchOpen(false)
    setSettings((s) => (s.open ? { ...s, open: false } : s))
    const back = searchBack.current
    setTimeout(() => (back?.isConnected ? back : document.getElementById('settings-button'))?.focus(), 0)
    return null
  }, [current])

  const openSearch = useCallback(() => {
    if (searchOpen) return
    searchBack.current = document.activeElement
    setReveal(null)
    setSearchOpen(true)
  }, [searchOpen])
  const closeSearch = () => {
    setSearchOpen(false)
    const back = searchBack.current
    setTimeout(() => back?.focus?.(), 0)
  }

  useEffect(() => {
    const onKey = (event) => {
      if (event.key === 'k' && event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey && !event.isComposing) {
        event.preventDefault()
        openSearch()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [openSearch])


  const lockVault = async () => {
    try {
      await invokeCommand('vault_lock')
    } catch (error) {
      say(problem("Couldn't lock the Vault.", error))
    }
  }

  // First-run offers.
  const stackCount = index.read.status === 'ready' ? index.read.value.stackCount : null
  const firstRun = useFirstRunCheck(stackCount === 0 && !smart, stacks, current?.id)
  const addSamples = async () => {
    if (addingSamples || !current) return
    setAddingSamples(true)
    try {
      for (const note of sampleNotes()) await invokeCommand('note_create', { stackId: current.id, new: note })
    } catch (error) {
      say(problem('Couldn’t add the sample notes.', error))
    } finally {
      setAddingSamples(false)
    }
  }
  const offers = firstRun === 'yes' && !smart ? (
    <button type="button" className="btn" disabled={addingSamples} onClick={addSamples}>
      <Sparkles className="icon icon-sm" aria-hidden="true" />{addingSamples ? 'Adding…' : 'Add a few sample notes'}
    </button>
  ) : null

  const loadFailure = stacksQ.read.status === 'failed' ? ['your stacks', stacksQ.read.error]
    : generalQ.read.status === 'failed' ? ['your settings', generalQ.read.error] : null
  const noticesSlot = (
    <>
      <PendingNotesBanner pending={pending} stackId={current?.id ?? null} />
      {loadFailure && (
        <div className="banner" role="alert">
          <span>{`Couldn’t load ${loadFailure[0]}. ${loadFailure[1].message}`}</span>
          <button type="button" className="btn" onClick={() => { setRetryingLoad(true); onStoreLost() }}>{retryingLoad ? 'Retrying…' : 'Retry'}</button>
        </div>
      )}
      <NoticeLine notice={notice} onDismiss={() => setNotice(null)} time={noticeDurations[general?.notices] ?? null} />
    </>
  )

  const allTabs = [...(orderedStacks ?? []), ...smartTabs]
  const shownName = smart?.name ?? current?.name ?? ''
  const count = shownId === null ? null
    : { stack: shownName, notes: stackCount ?? (lastCount?.stackId === shownId ? lastCount.notes : undefined) }
  const claudeMark = !!general?.claudeConnection && !smart && !!current?.claude

  return (
    <WindowFrame
      settings={settings.open} caption={settings.open ? 'Settings' : undefined}
      tabs={settings.open ? (
        <div className="tabs">
          <button type="button" className="btn back-btn" aria-label="Back to notes" title="Back to notes (Esc)" onClick={closeSettings}>
            <ArrowLeft className="icon icon-sm" aria-hidden="true" />Back
          </button>
        </div>
      ) : loaded ? (
        <StackTabStrip
          stacks={allTabs} currentId={shownId} onSelect={choose} onArchive={archive} onReorder={reorder}
          onCreate={create} smartIds={smartIds}
        />
      ) : undefined}
      tools={(
        <TitleTools
          vault={vault} vaultLeft={vaultLeft} onLockVault={lockVault} onOpenVault={() => {}}
          settings={loaded ? { open: settings.open, onToggle: () => (settings.open ? closeSettings() : openSettings('appearance')) } : undefined}
          onSearch={openSearch}
        />
      )}
      statusBar={<StatusBar count={count} vault={vault} vaultLeft={vaultLeft} claude={claudeMark} note={loaded ? undefined : 'Opening your notes…'} />}
    >
      {!loaded && !loadFailure ? <OpeningSkeleton /> : (
        <main className="stage" id="stage" aria-label="Notes" hidden={settings.open}>
          <CaptureArea stackId={current?.id ?? null} mirrorDraft />
          {smart && (
            <div className="notice smart-note">
              <span>{`${smart.name} · New notes pop into ${current?.name ?? ''}.`}</span>
            </div>
          )}
          {smartQ.read.status === 'failed' && (
            <div className="notice" role="alert">
              <span>Couldn’t load smart stacks. </span>
              <button type="button" className="btn" onClick={smartQ.refetch}>Retry smart stacks</button>
            </div>
          )}
          {shownId ? (
            <StackStream
              key={shownId}
              preferences={general ?? undefined} noticeTime={general?.notices} index={index}
              indexFilters={smart && index.read.status === 'ready' ? index.read.value.filters : undefined}
              stackId={shownId} stackName={shownName} smart={!!smart} stacks={orderedStacks ?? []}
              filters={choice.filters} view={choice.view} vaultUnlocked={vault?.state === 'unlocked'}
              offers={offers} onChoose={onChoose} notices={noticesSlot} editGuard={editGuard}
              reveal={reveal} onRevealed={() => {}} onOpenRemoved={openRemoved}
            />
          ) : noticesSlot}
        </main>
      )}
      {settings.open && (
        <SettingsScreen startAt={settings.at} startList={settings.list} asked={settings.asked} onClose={closeSettings} />
      )}
      {searchOpen && <SearchDialog vault={vault} onOpen={openHit} onPop={popFromSearch} onClose={closeSearch} />}
      <TipPrompt ready={loaded} busy={settings.open} openUrl={openUrl} />
    </WindowFrame>
  )
}
