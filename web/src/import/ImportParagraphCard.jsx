// One piece of a file on the import screen: what importing it would do, its
// text with possible secrets masked, its actions, and the questions of a
// paragraph that waits or is too long.
import { Combine, Lock, Scissors, SkipForward } from 'lucide-react'
import { memo } from 'react'
import { kindLabels } from '../capture/kinds.js'
import {
  anywayEffective, checkIsCurrent, checkWaits, mayVault, pieceText, splitTargets, vaultEffective,
} from './import_model.js'
import { isLongText, NOTE_LIMIT_BYTES, noteSizeText, outcomeLabel } from './import_texts.js'
import { MaskedText } from './SecretMasks.jsx'
import { SplitPicker } from './SplitPicker.jsx'

function Answer({ children, buttons }) {
  return (
    <div className="chunk-answer">
      <p>{children}</p>
      {buttons}
    </div>
  )
}

function HeldAnswer({ piece, vaultOpen, vaulted, anyway, at, onVault, onAnyway }) {
  if (!vaultOpen) {
    return (
      <Answer>
        <b>Waiting for the Vault.</b> Open the Vault to answer this one.
        {(piece.vault || piece.importAnyway) && ' The answer you gave is kept for then.'}
      </Answer>
    )
  }
  const answered = vaulted || anyway
  return (
    <Answer buttons={(
      <>
        <button type="button" className="btn" aria-pressed={!!piece.vault} onClick={() => onVault(at)}>Vault this</button>
        <button type="button" className="btn" aria-pressed={!!piece.importAnyway} onClick={() => onAnyway(at)}>Import anyway</button>
      </>
    )}>
      {answered
        ? <><b>Answered.</b>{` ${vaulted ? 'It goes into the Vault, sealed.' : 'It imports as an ordinary note.'}`}</>
        : <><b>Waiting on you.</b> Is this the secret you sealed, or ordinary text?</>}
    </Answer>
  )
}

function OversizedAnswer({ piece, check, canVault, targets, at, onSplitStart, onVault }) {
  return (
    <Answer buttons={(
      <>
        <button type="button" className="btn btn-primary" disabled={targets.length === 0} onClick={() => onSplitStart(at)}>Split here</button>
        {canVault && <button type="button" className="btn" aria-pressed={!!piece.vault} onClick={() => onVault(at)}>Vault this</button>}
      </>
    )}>
      <b>Too long for one note.</b>
      {` This paragraph is about ${noteSizeText(check.noteBytes)} as a note, and a note holds ${noteSizeText(NOTE_LIMIT_BYTES)}, so nothing from it imports until you split it. Each piece is checked again.`}
      {canVault && (piece.vault
        ? <> <b>Vault this</b> seals the note it matched from an earlier import, as that note stands.</>
        : ' Vault this would seal the note it matched from an earlier import, as that note stands.')}
    </Answer>
  )
}

export const ImportParagraphCard = memo(function ImportParagraphCard({
  preview, piece, at, secretAt, total, vaultOpen, expanded, splitting, shown, onShow, canMerge,
  onMerge, onSplitStart, onSplitMove, onSplitAt, onSplitStop, onSkip, onVault, onAnyway, onExpand,
}) {
  const current = checkIsCurrent(preview, piece)
  const check = current ? piece.check : null
  const text = pieceText(preview, piece)
  const kind = check?.detection?.kind ?? 'note'
  const kindInfo = kindLabels[kind] ?? kindLabels.note
  const KindIcon = kindInfo.icon
  const outcome = current ? outcomeLabel(check.outcome, vaultOpen) : outcomeLabel(null, vaultOpen)
  const vaulted = vaultEffective(piece, vaultOpen)
  const anyway = anywayEffective(piece, vaultOpen)
  const canVault = mayVault(piece.check, vaultOpen)
  const targets = splitTargets(preview, piece)
  const spans = check?.secretLike ?? []
  const held = checkWaits(check) && !piece.skip
  const oversized = check?.outcome === 'oversized'
  const attention = (held && !vaulted && !anyway) || (oversized && !piece.skip)
  const long = isLongText(text)
  const isSplit = piece.fromLine > 0 || piece.toLine !== null

  let body
  if (!current) {
    body = <p className="chunk-note" role="status">Quillory is checking this paragraph. Its text shows when the check answers.</p>
  } else if (splitting) {
    body = (
      <SplitPicker preview={preview} piece={piece} target={splitting.target} targets={targets} oversized={oversized}
        onMove={onSplitMove} onSplit={onSplitAt} onStop={onSplitStop} />
    )
  } else if (oversized) {
    body = (
      <div className="card-body chunk-full" tabIndex={0} role="region" aria-label="The whole paragraph">
        <MaskedText text={text} spans={spans} at={secretAt} shown={shown} onShow={onShow} />
      </div>
    )
  } else {
    body = (
      <>
        <div className={`card-body${long && !expanded ? ' is-collapsed' : ''}`}>
          <MaskedText text={text} spans={spans} at={secretAt} shown={shown} onShow={onShow} />
        </div>
        {long && (
          <button type="button" className="showmore" aria-expanded={!!expanded} onClick={() => onExpand(at)}>
            {expanded ? 'Show less' : 'Show more'}
          </button>
        )}
      </>
    )
  }

  return (
    <article className={`card chunk color-none kind-${kind}${piece.skip ? ' is-skipped' : ''}`} tabIndex={0} data-chunk={at}
      aria-label={`Paragraph ${at + 1} of ${total}: ${outcome}, ${kindInfo.label}`}>
      <div className="card-head">
        {check && <span className="card-kind"><KindIcon className="icon" aria-hidden="true" />{kindInfo.label}</span>}
        <span className={`chunk-outcome${attention ? ' is-attention' : ''}`}>{outcome}</span>
        {spans.length > 0 && <span className="kindbadge is-secret">Looks like a secret</span>}
        {piece.skip && <span className="chunk-outcome">Skipped</span>}
        {vaulted && <span className="chunk-outcome"><Lock className="icon icon-sm" aria-hidden="true" />Into the Vault</span>}
        {anyway && <span className="chunk-outcome">Import anyway</span>}
        {piece.last > piece.first && <span className="chunk-outcome">Merged</span>}
        {isSplit && <span className="chunk-outcome">Split</span>}
        <span className="card-time">{check ? `¶ ${(check.ordinal ?? piece.first) + 1}` : ''}</span>
        <div className="card-actions">
          <button type="button" className="ibtn" title="Merge with previous (M)" aria-label="Merge with previous (M)"
            disabled={!canMerge} onClick={() => onMerge(at)}><Combine className="icon" aria-hidden="true" /></button>
          <button type="button" className="ibtn" title="Split here (S)" aria-label="Split here (S)"
            disabled={targets.length === 0} onClick={() => onSplitStart(at)}><Scissors className="icon" aria-hidden="true" /></button>
          <button type="button" className="ibtn" title="Skip (X)" aria-label="Skip (X)" aria-pressed={!!piece.skip}
            onClick={() => onSkip(at)}><SkipForward className="icon" aria-hidden="true" /></button>
          {canVault && (
            <button type="button" className="ibtn" title="Vault this (V)" aria-label="Vault this (V)" aria-pressed={!!piece.vault}
              onClick={() => onVault(at)}><Lock className="icon" aria-hidden="true" /></button>
          )}
        </div>
      </div>
      {body}
      {current && held && (
        <HeldAnswer piece={piece} vaultOpen={vaultOpen} vaulted={vaulted} anyway={anyway} at={at} onVault={onVault} onAnyway={onAnyway} />
      )}
      {current && oversized && !piece.skip && !splitting && (
        <OversizedAnswer piece={piece} check={check} canVault={canVault} targets={targets} at={at} onSplitStart={onSplitStart} onVault={onVault} />
      )}
      {current && check.outcome === 'trashed' && <p className="chunk-note">Matches a note in the Trash. That note stays there, and no copy is made.</p>}
      {current && check.matchedSealed && <p className="chunk-note">Matches a note already in the Vault. It stays sealed, and nothing changes.</p>}
    </article>
  )
})
