// MainWindowContent: the main window's content once the notes are open. It
// lays out the tabs, the stage with the capture box and the stream, the
// settings screen, the search dialog, the title bar tools and the status
// bar; what they share is held by one hook each (the shared reads, the
// Vault, the tabs, the shown stack's look and index, the settings screen,
// the search, the notice).
import { ArrowLeft, Import, Sparkles } from 'lucide-react'
import { useEffect, useMemo, useRef, useState } from 'react'
import { CaptureArea } from '../capture/CaptureArea.jsx'
import { DropZone } from '../capture/file_drop.jsx'
import { openImport } from '../capture/quick_capture.js'
import { ImportScreen } from '../import/ImportScreen.jsx'
import { useImportStart } from '../import/useImportStart.js'
import { useLapsingNotice } from '../notices/lapsing.js'
import { NoticeLine, noticeDurations } from '../notices/NoticeLine.jsx'
import { SearchDialog } from '../search/SearchDialog.jsx'
import { openerOpenUrl, reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { SettingsScreen } from '../settings/SettingsScreen.jsx'
import { StackStream } from '../stream/StackStream.jsx'
import { SyncQuestions } from '../sync/SyncQuestions.jsx'
import { useSyncRows } from '../sync/useSyncRows.js'
import { FormattingToolbar } from '../toolbar/FormattingToolbar.jsx'
import { VaultDialogHost } from '../vault/vault_gate.jsx'
import { HeldWhileHidden } from './HeldWhileHidden.jsx'
import { HotkeyFailureBanner, useHotkeyBanner } from './HotkeyFailureBanner.jsx'
import { PendingNotesBanner } from './PendingNotesBanner.jsx'
import { SmartStackDialog } from './SmartStackDialog.jsx'
import { StackTabStrip } from './StackTabStrip.jsx'
import { StatusBar } from './StatusBar.jsx'
import { TipPrompt } from './TipPrompt.jsx'
import { TitleTools } from './TitleTools.jsx'
import { useEditGuard } from './useEditGuard.js'
import { useLoadFailure } from './useLoadFailure.js'
import { useNotice } from './useNotice.js'
import { useRevealTarget } from './useRevealTarget.js'
import { useSampleNotes } from './useSampleNotes.js'
import { useSearchDialog } from './useSearchDialog.js'
import { useSettingsScreen } from './useSettingsScreen.js'
import { useStackIndex } from './useStackIndex.js'
import { useStackLook } from './useStackLook.js'
import { useStackMenu } from './useStackMenu.js'
import { useStackTabs } from './useStackTabs.js'
import { useVaultCountdown } from './useVaultCountdown.js'
import { useVaultButton } from './useVaultButton.js'
import { useWindowData } from './useWindowData.js'
import { stackTabId } from './tab_logic.js'
import { OpeningSkeleton, WindowFrame } from './WindowFrame.jsx'
import { useHelpKey } from './window_handle.js'

const openUrl = (url) => openerOpenUrl({ url })

export function MainWindowContent({ onStoreLost, onStackTheme, pending = null }) {
  const { notice, say, dismiss } = useNotice()
  const { stacksQ, smartQ, generalQ, stacks, smartList, general } = useWindowData()
  // "Archived Work." goes once Work is open again, brought back from Settings > Stacks, say.
  useLapsingNotice(notice, stacks, dismiss)
  const { vault, vaultLeft, lockVault, vaultRead } = useVaultCountdown(say)
  const hotkeysQ = useQuery(reads.hotkeyStatus(), [], ['hotkey-status'])
  const hotkeyBanner = useHotkeyBanner(hotkeysQ.read)
  const openVault = useVaultButton(say)
  const { loadFailure, retrying: retryingLoad, retry: retryLoad } = useLoadFailure(stacksQ, generalQ, onStoreLost)
  const { editGuard, guard } = useEditGuard()
  const { reveal, aimAt, clearReveal } = useRevealTarget()
  const { settings, openSettings, closeSettings, hideSettings, openRemoved, openTags, openExport } = useSettingsScreen(guard)

  const {
    orderedStacks, smartTabs, smartIds, current, smart, shownId, choose, saveSmart, create, archive, unarchive, reorder,
  } = useStackTabs({ stacksQ, smartQ, generalQ, stacks, smartList, general, guard, say, clearReveal })
  const loaded = !!stacks && !!general
  const stackActions = useMemo(() => ({ archive, unarchive }), [archive, unarchive])
  // The smart stack dialog ({initial: null for a new one, back: what had the
  // focus}), and a saved one's tab to open and focus once it is listed.
  const [smartDialog, setSmartDialog] = useState(null)
  const [openSmart, setOpenSmart] = useState(null)
  const focusBack = useRef(null)
  const openSmartDialog = (initial) => setSmartDialog({ initial, back: document.activeElement })
  const closeSmartDialog = () => {
    focusBack.current = smartDialog?.back ?? null
    setSmartDialog(null)
  }
  // Once the dialog has gone, so its focus trap has let go.
  useEffect(() => {
    const back = focusBack.current
    if (smartDialog || !back) return
    focusBack.current = null
    if (back.isConnected) back.focus()
  }, [smartDialog])
  useEffect(() => {
    if (!openSmart || !smartIds.has(openSmart.id)) return
    const { id, back } = openSmart
    setOpenSmart(null)
    choose(id).then((chosen) => {
      const tab = chosen ? document.getElementById(stackTabId(id)) : null
      if (tab) tab.focus()
      else if (back?.isConnected) back.focus()
    })
  }, [openSmart, smartIds, choose])
  const smartSaved = (saved) => {
    setOpenSmart({ id: saved.id, back: smartDialog?.back ?? null })
    setSmartDialog(null)
    smartQ.replace([...smartList.filter((s) => s.id !== saved.id), saved])
  }
  const { choice, onChoose } = useStackLook({ stacksQ, smart, current, loaded, saveSmart, say, onStackTheme })
  const { index, stackCount, notesCount } = useStackIndex({ smart, current, shownId, filters: choice.filters })
  useStackMenu(stacksQ.read, say, { stacks: () => openSettings('stacks'), export: openExport })
  const { syncRows, openSync, conflicts } = useSyncRows(smart ? null : current?.id ?? null)
  const syncAsk = useRef(null)

  // The import screen replaces the stage (and the settings) while it runs.
  const importStart = useImportStart()
  const importShows = importStart.start !== null
  // "?" or F1 outside text and open layers opens the keys the window knows.
  useHelpKey(() => openSettings('keys'), loaded && !importShows)
  const leaveImport = () => {
    importStart.close()
    hideSettings()
    setTimeout(() => document.querySelector('.tab.is-active')?.focus(), 0)
  }

  const { searchOpen, openSearch, closeSearch, openHit, popFromSearch } = useSearchDialog({
    stacks, stacksQ, current, choose, aimAt, clearReveal, hideSettings, importShows,
  })

  const samples = useSampleNotes({ stackCount, smart, stacks, current, say })
  const offers = samples.offered ? (
    <>
      <button type="button" className="btn" onClick={() => openImport()}>
        <Import className="icon icon-sm" aria-hidden="true" />Import text files
      </button>
      <button type="button" className="btn" disabled={samples.adding} onClick={samples.addSamples}>
        <Sparkles className="icon icon-sm" aria-hidden="true" />{samples.adding ? 'Adding…' : 'Add a few sample notes'}
      </button>
    </>
  ) : null

  const noticesSlot = (
    <>
      {hotkeyBanner.shows && (
        <HotkeyFailureBanner status={hotkeyBanner.status} onOpenSettings={() => openSettings('general')} onDismiss={hotkeyBanner.dismiss} />
      )}
      <PendingNotesBanner pending={pending} stackId={current?.id ?? null} />
      {loadFailure && (
        <div className="banner" role="alert">
          <span>{`Couldn’t load ${loadFailure[0]}. ${loadFailure[1].message}`}</span>
          <button type="button" className="btn" onClick={retryLoad}>{retryingLoad ? 'Retrying…' : 'Retry'}</button>
        </div>
      )}
      <NoticeLine notice={notice} onDismiss={() => say(null)} time={noticeDurations[general?.notices] ?? null} />
    </>
  )

  const allTabs = [...(orderedStacks ?? []), ...smartTabs]
  const shownName = smart?.name ?? current?.name ?? ''
  const count = shownId === null ? null : { stack: shownName, notes: notesCount }
  const claudeMark = !!general?.claudeConnection && !smart && !!current?.claude

  return (
    <WindowFrame
      settings={settings.open && !importShows} caption={importShows ? 'Import' : settings.open ? 'Settings' : undefined}
      tabs={importShows ? <div className="tabs" /> : settings.open ? (
        <div className="tabs">
          <button type="button" className="btn back-btn" aria-label="Back to notes" title="Back to notes (Esc)" onClick={closeSettings}>
            <ArrowLeft className="icon icon-sm" aria-hidden="true" />Back
          </button>
        </div>
      ) : loaded ? (
        <StackTabStrip
          stacks={allTabs} currentId={shownId} onSelect={choose} onArchive={archive} onReorder={reorder}
          onCreate={create} smartIds={smartIds} onNewSmart={() => openSmartDialog(null)}
          conflicts={conflicts}
        />
      ) : undefined}
      tools={(
        <TitleTools
          vault={vault} vaultLeft={vaultLeft} onLockVault={lockVault} onOpenVault={openVault} stepAside={importShows}
          settings={loaded ? { open: settings.open, onToggle: () => (settings.open ? closeSettings() : openSettings('appearance')) } : undefined}
          onSearch={openSearch}
        />
      )}
      toolbar={loaded && !settings.open && !importShows ? <FormattingToolbar /> : undefined}
      statusBar={<StatusBar count={count} vault={vault} vaultLeft={vaultLeft} claude={claudeMark} note={loaded ? undefined : 'Opening your notes…'}
        sync={openSync} onAsk={() => syncAsk.current?.askCurrent()}
        popHotkey={general ? general.popHotkey ?? null : undefined} hotkeys={hotkeyBanner.status} />}
    >
      {!loaded && !loadFailure ? <OpeningSkeleton /> : (
        <main className="stage" id="stage" aria-label="Notes" hidden={settings.open || importShows}>
          <HeldWhileHidden hidden={settings.open || importShows}>
          <CaptureArea stackId={current?.id ?? null} mirrorDraft />
          {smart && (
            <div className="notice smart-note">
              <span>{`${smart.name} · New notes pop into ${current?.name ?? ''}.`}</span>
              <button type="button" className="btn" onClick={() => openSmartDialog(smartList.find((s) => s.id === smart.id) ?? null)}>Edit smart stack</button>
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
              reveal={reveal} onRevealed={() => {}} onOpenRemoved={openRemoved} onOpenTags={openTags}
            />
          ) : noticesSlot}
          </HeldWhileHidden>
        </main>
      )}
      {importShows && loaded && (
        <ImportScreen start={importStart.start} onLeave={leaveImport}
          onOpenStack={(id) => { leaveImport(); choose(id) }}
          onOpenBackups={() => { importStart.close(); openSettings('backups') }} />
      )}
      <DropZone dragged={importStart.dragged} />
      {settings.open && !importShows && (
        <SettingsScreen general={generalQ} hotkeys={hotkeysQ.read} vault={vaultRead} onStoreLost={onStoreLost} stacks={stackActions}
          startAt={settings.at} startList={settings.list} startTag={settings.tag ?? null} startStackId={settings.stackId} asked={settings.asked} onClose={closeSettings} />
      )}
      <VaultDialogHost />
      {loaded && <SyncQuestions rows={syncRows} currentId={current?.id ?? null} vault={vault} say={say} handle={syncAsk} />}
      {smartDialog && <SmartStackDialog initial={smartDialog.initial} onSaved={smartSaved} onClose={closeSmartDialog} />}
      {searchOpen && <SearchDialog vault={vault} onOpen={openHit} onPop={popFromSearch} onClose={closeSearch} />}
      <TipPrompt ready={loaded} busy={settings.open || importShows} openUrl={openUrl} />
    </WindowFrame>
  )
}
