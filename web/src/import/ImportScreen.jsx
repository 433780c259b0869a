// The import screen, "Import text files": it reads the chosen text files,
// shows each file's paragraphs for review, keeps asking the back end what
// the import would do, imports on request and ends with the report. File
// text lives only in this screen's state; the answers held for a closing
// window carry ranges and choices alone. This file lays the screen out;
// each job is one hook beside it (the reads, the shared state, what shows,
// reading, checking, importing, reading again, the start, progress, the
// edits and leaving).
import { placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { ImportFilePanel } from './ImportFilePanel.jsx'
import { ImportFoot } from './ImportFoot.jsx'
import { ImportHead, SecretsNotice } from './ImportHead.jsx'
import { ImportMessage } from './ImportMessage.jsx'
import { ImportRail } from './ImportRail.jsx'
import { ImportReportPanel } from './ImportReportPanel.jsx'
import { ImportStackPicker } from './ImportStackPicker.jsx'
import { ImportStatusBlock } from './ImportStatusBlock.jsx'
import { LeaveImportDialog } from './LeaveImportDialog.jsx'
import { useImportCheck } from './useImportCheck.js'
import { useImportCommit } from './useImportCommit.js'
import { useImportEdits } from './useImportEdits.js'
import { useImportLaunch } from './useImportLaunch.js'
import { useImportLeaving } from './useImportLeaving.js'
import { useImportProgress } from './useImportProgress.js'
import { useImportReading } from './useImportReading.js'
import { useImportReads } from './useImportReads.js'
import { useImportReread } from './useImportReread.js'
import { useImportSession } from './useImportSession.js'
import { useImportView } from './useImportView.js'

export function ImportScreen({ start, onLeave, onOpenStack, onOpenBackups }) {
  const { vaultState, vaultOpen, allStacks, openStacks } = useImportReads()
  const session = useImportSession(start, { vaultOpen, vaultState })
  const { phase, entries, message } = session
  const view = useImportView(entries)
  const { current } = view
  const runCheck = useImportCheck(session)
  const { doImport, piecesPerFile } = useImportCommit(session, runCheck)
  const { pendingVault, switchOrder } = useImportReread(session, view, doImport, vaultState)
  const reading = useImportReading(session, view, pendingVault)
  useImportLaunch(start, session, reading.readFiles, onLeave)
  useImportProgress(session)
  const edits = useImportEdits(session, view, allStacks)
  const leaving = useImportLeaving({ session, view, reading, onSplitStop: edits.onSplitStop, onLeave })

  const preview = phase === 'preview'
  const rail = preview && entries.length > 1

  let panel
  if (preview && current) {
    const key = current.preview.key
    panel = (
      <ImportFilePanel
        key={key}
        file={current} stacks={allStacks} vaultOpen={vaultOpen} newestAtTop={session.newestAtTop}
        filter={view.filters[key] ?? 'all'} other={view.other?.key === key ? view.other.picked : null}
        splitting={view.splitting?.file === key ? view.splitting : null} shown={view.shown} onShow={view.setShown}
        onFilter={(id) => view.setFilter(key, id)}
        onLeftOut={edits.onLeftOut}
        onPickStack={(chip) => view.setPicker(placeUnderAnchor(chip, 300))}
        onReadAgain={() => reading.readAgain(key)}
        onUnlockAndReadAgain={() => session.askUnlock('read', vaultState === 'notSetUp')}
        onLeaveOut={() => { view.setOther(null); edits.onLeftOut(true) }}
        onOtherOk={() => view.setOther(null)}
        onMerge={edits.onMerge} onSplitStart={edits.onSplitStart} onSkip={edits.onSkip} onVault={edits.onVault} onAnyway={edits.onAnyway}
        onSplitMove={edits.onSplitMove} onSplitAt={edits.onSplitAt} onSplitStop={edits.onSplitStop}
      />
    )
  } else if (preview) {
    panel = (
      <section className="spanel import-panel" aria-labelledby="import-file-title">
        <h1 id="import-file-title" tabIndex={-1}>Nothing to import</h1>
        <p className="lead">No file was read, so there is nothing to show. Cancel goes back to your stack.</p>
      </section>
    )
  } else if (phase === 'done') {
    const { report } = session
    panel = <ImportReportPanel report={report?.report ?? null} planned={report?.planned ?? []} stacks={allStacks} onOpenStack={onOpenStack} onOpenBackups={onOpenBackups} />
  } else {
    panel = (
      <section className="spanel import-panel">
        <ImportStatusBlock phase={phase} progress={session.progress} piecesPerFile={piecesPerFile} />
        {phase === 'reading' && (
          <div aria-hidden="true">
            <div className="skel" /><div className="skel" style={{ height: 56 }} /><div className="skel" />
          </div>
        )}
      </section>
    )
  }

  return (
    <section className={`import${reading.dragged ? ' is-dropping' : ''}`} aria-labelledby="import-title" aria-busy={session.rereading || undefined}>
      {preview
        ? <ImportHead entries={entries} newestAtTop={session.newestAtTop} rereading={session.rereading} onSwitchOrder={switchOrder} />
        : <h1 id="import-title" className="sr-only">Import text files</h1>}
      {preview && <SecretsNotice entries={entries} />}
      {preview && message && (
        <ImportMessage message={message} vaultOpen={vaultOpen} onDismiss={() => {
          session.setMessage(null)
          if (message.retry) runCheck()
        }} />
      )}
      <div className={`import-body${rail ? '' : ' is-single'}${preview ? '' : ' is-bare'}`}>
        {rail && <ImportRail entries={entries} current={current} vaultOpen={vaultOpen} stacks={allStacks} onChoose={view.chooseFile} />}
        {panel}
      </div>
      <ImportFoot phase={phase} entries={entries} rereading={session.rereading} checkFailed={session.checkFailed}
        vaultOpen={vaultOpen} vaultState={vaultState} onCancel={leaving.cancel} onImport={doImport} onDone={leaving.finish} />
      {view.picker && current && (
        <ImportStackPicker file={current} stacks={openStacks} allStacks={allStacks} open={view.picker}
          close={(byKey) => {
            const anchor = view.picker.anchor
            view.setPicker(null)
            if (byKey) anchor?.focus()
          }}
          onDone={edits.onPickDone} />
      )}
      {leaving.asking && <LeaveImportDialog edits={session.edits} onStay={leaving.stay} onLeave={leaving.leave} />}
    </section>
  )
}
