// The card host's Vault actions: seal a note, rename a sealed note's label,
// take a note out, and reveal or copy a sealed note. Each runs through the
// Vault gate (set up or unlock first); a Vault code from the command opens
// the gate's dialog and tries the same step again.
//
// `createVaultActions(ctx)`: ctx gives say(notice), cachedNote(id), stamp()
// and land(note, stamp) (the row cache's, so a sealed card shows at once),
// editing(id) (the open editor's handle when that note is being edited),
// endEditing(id), focusCard(id) and peek (useSealedPeek's reveal and copy).
import { clearDraft, DRAFTS_OFF_TEXT, noteDraftName, readDraft } from '../capture/drafts.js'
import { SEALED_NOTICE } from '../capture/quick_capture.js'
import { LABEL_PROBLEM } from '../format/labels.js'
import { unvaultNote, vaultNote, vaultRelabel, vaultSuggestLabel } from '../shell/commands.js'
import { askLabel, askVault, dialogForCode, throughVaultGate } from '../vault/vault_gate.jsx'

const problem = (text, error) => ({ tone: 'problem', text: error ? `${text} ${error.message}` : text })
const BACKUP_KEPT = 'Today’s backup couldn’t be replaced, so it still holds what this note said.'
const UNREACHABLE = 'Couldn’t reach the Vault.'

// Focus goes back to what had it, or to the note's card when that is gone.
function focusKeeper(ctx, id) {
  const before = document.activeElement
  return () => setTimeout(() => {
    if (before && before !== document.body && before.isConnected) before.focus()
    else ctx.focusCard(id)
  }, 0)
}

// Runs `step` through the gate: 'cancelled', 'unreachable', or the step's result.
async function gated(ctx, step) {
  let open
  try {
    open = await throughVaultGate()
  } catch (error) {
    ctx.say(problem(UNREACHABLE, error))
    return 'unreachable'
  }
  if (!open) return 'cancelled'
  for (;;) {
    try {
      return { value: await step() }
    } catch (error) {
      const kind = dialogForCode(error.code)
      if (!kind) return { error }
      if (!(await askVault(kind))) return 'cancelled'
    }
  }
}

// Through the gate before an action that retries by itself: whether the
// Vault is open; otherwise focus goes back (and an unreachable Vault is said).
async function opened(ctx, refocus) {
  try {
    if (await throughVaultGate()) return true
  } catch (error) {
    ctx.say(problem(UNREACHABLE, error))
  }
  refocus()
  return false
}

/** The drafts sentence after sealing: " " + the drafts-off text when a card draft went, else nothing. */
function dropDraft(id, editorWrote) {
  const name = noteDraftName(id)
  const had = readDraft(name) != null
  clearDraft(name)
  return had || editorWrote ? ` ${DRAFTS_OFF_TEXT}` : ''
}

export function createVaultActions(ctx) {
  async function seal(id) {
    const refocus = focusKeeper(ctx, id)
    const handle = ctx.editing(id)
    let editorWrote = false
    if (handle) {
      editorWrote = !!handle.sealing()
      handle.lock(true)
      if ((await handle.settle()) !== 'saved') { handle.lock(false); refocus(); return }
    }
    const unlockEditor = () => handle?.lock(false)

    let label = null
    const suggested = await gated(ctx, () => vaultSuggestLabel({ noteId: id }))
    if (typeof suggested === 'string') { unlockEditor(); refocus(); return }
    if (suggested.error) { ctx.say(problem('Couldn’t seal this note.', suggested.error)); unlockEditor(); refocus(); return }
    label = suggested.value ?? ''

    let outcome = null // {answer} | {error} | {gate}
    let first = true
    const submit = async (chosen) => {
      label = chosen
      const stamp = ctx.stamp()
      try {
        outcome = { answer: await vaultNote({ noteId: id, label: chosen }) }
        if (outcome.answer?.note?.id) ctx.land(outcome.answer.note, stamp)
        return null
      } catch (error) {
        if (error.code === 'invalid_input' && first) { first = false; return LABEL_PROBLEM }
        first = false
        outcome = dialogForCode(error.code) ? { gate: dialogForCode(error.code) } : { error }
        return null
      }
    }
    let submitted = await askLabel({ title: 'Seal this note', action: 'Seal', busyAction: 'Sealing…', initial: label, submit })
    while (submitted && outcome?.gate) {
      if (!(await askVault(outcome.gate))) { submitted = false; break }
      outcome = null
      await submit(label)
    }
    if (!submitted) { unlockEditor(); refocus(); return }
    if (outcome?.answer) {
      ctx.endEditing(id)
      const drafts = dropDraft(id, editorWrote)
      const backup = outcome.answer.backupNotRefreshed ? ` ${BACKUP_KEPT}` : ''
      const text = `${SEALED_NOTICE}${backup}${drafts}`
      ctx.say({ tone: 'done', text, ...(text === SEALED_NOTICE ? { fades: true } : {}), ...(drafts ? { stays: true } : {}) })
    } else if (outcome?.error?.code === 'scrub_failed') {
      ctx.endEditing(id)
      ctx.say({ tone: 'done', text: `${outcome.error.message}${dropDraft(id, editorWrote)}`, stays: true })
    } else if (outcome?.error?.code === 'attachment_in_use') {
      ctx.say(problem(outcome.error.message))
      unlockEditor()
    } else if (outcome?.error) {
      ctx.say(problem('Couldn’t seal this note.', outcome.error))
      unlockEditor()
    }
    refocus()
  }

  async function takeOut(id) {
    const refocus = focusKeeper(ctx, id)
    const result = await gated(ctx, () => unvaultNote({ noteId: id }))
    if (typeof result === 'string') { refocus(); return }
    if (result.error) {
      ctx.say(problem('Couldn’t take this note out of the Vault.', result.error))
      return
    }
    const dropped = result.value?.picturesDropped ?? 0
    if (dropped > 0) {
      ctx.say(problem(`Took the note out of the Vault, but ${dropped === 1 ? 'one picture' : `${dropped} pictures`} couldn’t be put back.`))
    }
  }

  async function renameLabel(id) {
    const refocus = focusKeeper(ctx, id)
    if (!(await opened(ctx, refocus))) return
    let failure = null
    let first = true
    let gate = null
    let label = ctx.cachedNote(id)?.vaultLabel ?? ''
    const submit = async (chosen) => {
      label = chosen
      try {
        await vaultRelabel({ noteId: id, label: chosen })
        return null
      } catch (error) {
        if (error.code === 'invalid_input' && first) { first = false; return LABEL_PROBLEM }
        first = false
        gate = dialogForCode(error.code)
        if (!gate) failure = error
        return null
      }
    }
    const submitted = await askLabel({ title: 'Rename label', action: 'Rename', busyAction: 'Renaming…', initial: label, submit })
    while (submitted && gate) {
      const kind = gate
      gate = null
      if (!(await askVault(kind))) break
      await submit(label)
    }
    if (failure) ctx.say(problem('Couldn’t rename the label.', failure))
    refocus()
  }

  async function peek(id, run, sentence) {
    const refocus = focusKeeper(ctx, id)
    if (!(await opened(ctx, refocus))) return null
    for (;;) {
      const outcome = await run()
      if (typeof outcome === 'string') return outcome
      const kind = dialogForCode(outcome?.code)
      if (!kind) { ctx.say(problem(sentence, outcome)); return null }
      if (!(await askVault(kind))) { refocus(); return null }
    }
  }

  return {
    vault: (id, out) => (out ? takeOut(id) : seal(id)),
    renameLabel,
    revealSealed: (id) => peek(id, () => ctx.peek.reveal(id), 'Couldn’t show this note.'),
    async copySealed(id, secretOnly = false) {
      const outcome = await peek(id, () => ctx.peek.copy(id, secretOnly), 'Couldn’t copy that.')
      if (outcome === 'done') ctx.say({ tone: 'done', text: 'Copied. The clipboard clears in 60 seconds.', fades: true })
      else if (outcome === 'late') ctx.say({ tone: 'done', text: 'Copied just before the Vault locked. The clipboard still clears in 60 seconds.' })
    },
  }
}
