// The operations a note card asks of the stream (`CardHost`): each sends its
// command, lands the answered note in the row cache with the stamp taken
// before sending, and leaves a notice (with Undo where the action can be
// undone). Failures leave the card as it was and say why.
//
// `createNoteActions(ctx)` builds them over what only the stream knows:
//   say(notice)          a stream notice: {tone: 'problem', text} or {tone:
//                        'done', text, fades?, undo?, opens?: 'archived' | 'trash'}
//   stamp(), land(note, stamp)   the row cache's generation stamp and landing
//   cachedNote(id)       the cached full note, or null
//   rows()               the stream index's rows, in order
//   stackName(), stacks(), currentStackId(), isSmart()
//   settle(id)           settles an open edit of that note: 'saved', 'sealed'
//                        or 'refused' ('saved' when none is open)
//   endEditing(id), focusCard(id), isCurrentCard(id)
// The operations that open stream features (select, edit, showTag, …) are
// passed through from ctx unchanged. Run on the page's one thread.
import { noticeTitle } from '../notices/short_titles.js'
import { shortDate } from '../format/dates.js'
import {
  noteArchive, noteGet, noteMoveToStack, notePin, noteRestore, noteSetColor, noteSetShowMore, noteSetTags, noteTouch, noteTrash,
  noteUnarchive, noteUpdate, tagSetColor,
} from '../shell/commands.js'
import { copyText, openUrl } from './card_text.js'

const problem = (text, error) => ({ tone: 'problem', text: error ? `${text} ${error.message}` : text })
// A done notice stays for the notice timer (the notices setting) unless it is asked to fade.
const done = (text, extra = {}) => ({ tone: 'done', text, ...extra })

function titleOf(ctx, id) {
  const note = ctx.cachedNote(id)
  return note ? noticeTitle(note) : null
}

// Whether focus follows the note to its neighbour when it leaves the stream.
function neighbourToFocus(ctx, id) {
  if (ctx.isCurrentCard && !ctx.isCurrentCard(id)) return null
  const card = document.querySelector(`article.card[data-id="${CSS.escape(id)}"]`)
  const active = document.activeElement
  const nowhere = !active || active === document.body
  if (!(nowhere || card?.contains(active) || active.closest?.('.popover'))) return null
  const rows = ctx.rows()
  const at = rows.findIndex((r) => r.id === id)
  if (at < 0) return null
  return rows[at + 1]?.id ?? rows[at - 1]?.id ?? null
}

export function createNoteActions(ctx) {
  const landed = async (send, args, stamp) => {
    const note = await send(args)
    if (note && typeof note === 'object' && note.id) ctx.land(note, stamp)
    return note
  }

  async function leave(id, how, stackId) {
    if ((await ctx.settle(id)) === 'refused') return
    const title = titleOf(ctx, id)
    let fromStack = null
    if (how === 'move') {
      fromStack = ctx.cachedNote(id)?.stackId ?? null
      if (!fromStack) {
        try {
          fromStack = (await noteGet({ id })).stackId
        } catch {
          ctx.say(problem('Couldn’t read the note’s original stack.'))
          return
        }
      }
    }
    const neighbour = neighbourToFocus(ctx, id)
    let answer
    try {
      if (how === 'archive') answer = await noteArchive({ ids: [id] })
      else if (how === 'trash') answer = await noteTrash({ ids: [id] })
      else answer = await noteMoveToStack({ id, stackId })
    } catch (error) {
      const sentence = { archive: 'Couldn’t archive this note.', trash: 'Couldn’t delete this note.', move: 'Couldn’t move this note.' }[how]
      ctx.say(problem(sentence, error))
      return
    }
    ctx.endEditing(id)
    if (neighbour) ctx.focusCard(neighbour)
    const purged = how === 'trash' && !!answer?.purged
    if (purged) {
      ctx.say(done(title ? `Deleted “${title}” for good.` : 'Deleted for good.'))
      return
    }
    const undo = async () => {
      ctx.say(null)
      try {
        if (how === 'archive') await noteUnarchive({ ids: [id] })
        else if (how === 'trash') await noteRestore({ ids: [id] })
        else await noteMoveToStack({ id, stackId: fromStack })
      } catch (error) {
        ctx.say(problem('Couldn’t bring that note back.', error))
        return
      }
      ctx.focusCard(id)
    }
    if (how === 'archive') {
      ctx.say(done(title ? `Archived “${title}”.` : 'Archived. Still searchable.', { undo, opens: 'archived', left: [id] }))
    } else if (how === 'trash') {
      ctx.say(done(title ? `Moved “${title}” to Trash.` : 'Moved to Trash.', { undo, opens: 'trash', left: [id] }))
    } else {
      const name = ctx.stacks().find((s) => s.id === stackId)?.name ?? 'another stack'
      ctx.say(done(`Moved to ${name}.`, { undo }))
    }
  }

  async function check(id, checked) {
    const stamp = ctx.stamp()
    const before = ctx.cachedNote(id)?.dueAt ?? null
    let note
    try {
      note = await landed(noteUpdate, { id, patch: { html: null, color: null, dueAt: null, kind: null, checked } }, stamp)
    } catch (error) {
      ctx.say(problem('Couldn’t save that.', error))
      return
    }
    if (!checked || note.checkedAt != null || before == null || note.dueAt == null) return
    const next = note.dueAt
    ctx.say(done(`Done. Back ${shortDate(new Date(next), new Date())}.`, {
      undo: async () => {
        ctx.say(null)
        const now = ctx.cachedNote(id)
        if (!now || now.dueAt !== next || now.repeat == null) {
          ctx.say(problem('That to-do has changed since, so its date stays as it is.'))
          return
        }
        try {
          await landed(noteUpdate, { id, patch: { dueAt: { op: 'set', value: before } } }, ctx.stamp())
        } catch (error) {
          ctx.say(problem('Couldn’t put the due date back.', error))
          return
        }
        ctx.focusCard(id)
      },
    }))
  }

  return {
    ...ctx.passThrough,
    stackName: () => ctx.stackName(),
    otherStacks: () => {
      const stacks = ctx.stacks()
      return ctx.isSmart() ? stacks : stacks.filter((s) => s.id !== ctx.currentStackId())
    },
    async pin(row) {
      try {
        await landed(notePin, { id: row.id, pinned: !row.pinned }, ctx.stamp())
      } catch (error) {
        ctx.say(problem(row.pinned ? 'Couldn’t unpin this note.' : 'Couldn’t pin this note.', error))
      }
    },
    async setColor(id, color) {
      try {
        await landed(noteSetColor, { id, color }, ctx.stamp())
      } catch (error) {
        ctx.say(problem('Couldn’t change the paper color.', error))
      }
    },
    neighborColors(id) {
      const rows = ctx.rows()
      const at = rows.findIndex((r) => r.id === id)
      if (at < 0) return []
      return [rows[at - 1]?.color ?? null, rows[at + 1]?.color ?? null]
    },
    async setTags(id, tagNames) {
      try {
        await landed(noteSetTags, { id, tagNames }, ctx.stamp())
        return null
      } catch (error) {
        return `Couldn’t save the tags. ${error.message}`
      }
    },
    check,
    async copy(text, notice) {
      try {
        await copyText(text)
      } catch {
        ctx.say(problem('Couldn’t copy that.'))
        return
      }
      ctx.say(done(notice, { fades: true }))
    },
    async open(url) {
      try {
        await openUrl(url)
      } catch {
        ctx.say(problem('Couldn’t open that link.'))
      }
    },
    async setShowMore(id, on) {
      try {
        await landed(noteSetShowMore, { id, showMore: on }, ctx.stamp())
      } catch (error) {
        ctx.say(problem('Couldn’t change Always show more.', error))
      }
    },
    expanded(id) {
      noteTouch({ id }).catch(() => {})
    },
    archive: (id) => leave(id, 'archive'),
    trash: (id) => leave(id, 'trash'),
    move: (id, stackId) => leave(id, 'move', stackId),
    async setTagColor(tag, color) {
      try {
        await tagSetColor({ id: tag.id, color })
      } catch (error) {
        ctx.say(problem(`Couldn’t change the color of #${tag.name}.`, error))
      }
    },
    async untag(noteId, name) {
      const note = ctx.cachedNote(noteId)
      if (!note) return
      const stamp = ctx.stamp()
      ctx.focusCard(noteId)
      try {
        await landed(noteSetTags, { id: noteId, tagNames: note.tags.map((t) => t.name).filter((n) => n !== name) }, stamp)
      } catch (error) {
        ctx.say(problem(`Couldn’t take #${name} off this note.`, error))
      }
    },
  }
}
