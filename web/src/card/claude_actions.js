// The card host's answers to Claude's suggestions: accept (with Undo) or
// discard a suggested edit, add one suggested tag or all of them, or dismiss
// them. Each answers 'done', 'changed' (the suggestion no longer fits the
// note; the back end's own message is said as a plain notice) or 'failed'.
//
// `createClaudeActions(ctx)`: ctx gives say(notice), stamp(), land(note,
// stamp) and focusCard(id).
import {
  claudeSuggestionAccept, claudeSuggestionAddAll, claudeSuggestionAddTag, claudeSuggestionDiscard, claudeSuggestionDismiss,
  claudeSuggestionUndo,
} from '../shell/commands.js'

const EDIT_STALE = new Set(['suggestion_changed', 'claude_edit_changed', 'claude_edit_failed', 'claude_undo_changed'])
const TAGS_STALE = new Set(['suggestion_changed'])

const problem = (text, error) => ({ tone: 'problem', text: `${text} ${error?.message ?? ''}`.trim() })
const plain = (error) => ({ tone: 'done', text: error?.message ?? '', fades: true })

export function createClaudeActions(ctx) {
  const landNote = (note, stamp) => { if (note && typeof note === 'object' && note.id) ctx.land(note, stamp) }

  async function undoEdit(undo) {
    ctx.say(null)
    const stamp = ctx.stamp()
    try {
      landNote(await claudeSuggestionUndo({ undo }), stamp)
    } catch (error) {
      ctx.say(EDIT_STALE.has(error?.code) ? plain(error) : problem('Couldn’t undo Claude’s edit.', error))
    }
    if (undo?.noteId) ctx.focusCard(undo.noteId)
  }

  return {
    /** `how`: 'accept' or 'discard'. */
    async answerClaudeEdit(id, how) {
      const stamp = ctx.stamp()
      try {
        if (how === 'discard') {
          await claudeSuggestionDiscard({ id })
          return 'done'
        }
        const answer = await claudeSuggestionAccept({ id })
        landNote(answer?.row, stamp)
        const undo = answer?.undo
        ctx.say({ tone: 'done', text: 'Claude’s edit accepted.', undo: () => undoEdit(undo) })
        return 'done'
      } catch (error) {
        if (EDIT_STALE.has(error?.code)) {
          ctx.say(plain(error))
          return 'changed'
        }
        ctx.say(problem(how === 'discard' ? 'Couldn’t discard Claude’s edit.' : 'Couldn’t accept Claude’s edit.', error))
        return 'failed'
      }
    },
    /** `what`: {add: name} for one tag, 'all' or 'dismiss'. */
    async answerClaudeTags(id, what) {
      const stamp = ctx.stamp()
      try {
        if (what === 'dismiss') await claudeSuggestionDismiss({ id })
        else if (what === 'all') landNote(await claudeSuggestionAddAll({ id }), stamp)
        else landNote(await claudeSuggestionAddTag({ id, name: what.add }), stamp)
        return 'done'
      } catch (error) {
        if (TAGS_STALE.has(error?.code)) {
          ctx.say(plain(error))
          return 'changed'
        }
        const sentence = what === 'dismiss' ? 'Couldn’t dismiss Claude’s tags.'
          : what === 'all' ? 'Couldn’t add those tags.' : `Couldn’t add #${what.add}.`
        ctx.say(problem(sentence, error))
        return 'failed'
      }
    },
  }
}
