// The import screen's model of a review: file entries and their pieces, the
// rules that merge and split pieces, the plans sent for checking and for the
// import, the answers held when the window closes, and the merge of a fresh
// read with the answers already given. Pure functions of their inputs; file
// text stays in these values and goes nowhere else.
import { countLabel } from '../ui/counts.js'

const grouped = new Intl.NumberFormat('en-US')

/** The part of a path after its last "/" (the whole path without one). A "\" is an ordinary name character here. */
export function baseName(path) {
  const text = String(path ?? '')
  const at = text.lastIndexOf('/')
  return at < 0 ? text : text.slice(at + 1)
}

/** The part of a path before its last "/"; the whole path when there is none or it is the first character. */
export function folderName(path) {
  const text = String(path ?? '')
  const at = text.lastIndexOf('/')
  return at <= 0 ? text : text.slice(0, at)
}

const stackNameOf = (path) => baseName(path).replace(/\.txt$/i, '')

// The check record a chunk preview carries.
function chunkCheck(chunk) {
  return {
    ordinal: chunk.ordinal,
    createdAt: chunk.createdAt,
    outcome: chunk.outcome,
    detection: chunk.detection ?? null,
    secretLike: chunk.secretLike ?? [],
    matched: !!chunk.matched,
    matchedSealed: !!chunk.matchedSealed,
    noteBytes: chunk.noteBytes ?? 0,
  }
}

const chunkAt = (preview, ordinal) => {
  const direct = preview.chunks[ordinal]
  return direct?.ordinal === ordinal ? direct : preview.chunks.find((c) => c.ordinal === ordinal)
}

function untouchedPiece(chunk) {
  return {
    first: chunk.ordinal,
    last: chunk.ordinal,
    fromLine: 0,
    toLine: null,
    skip: false,
    vault: false,
    importAnyway: false,
    check: chunk.outcome === undefined ? null : chunkCheck(chunk),
    checkedText: chunk.outcome === undefined ? null : chunk.text.trim(),
  }
}

export function newImportEntry(preview) {
  return {
    preview,
    leftOut: false,
    stackId: preview.stackId ?? null,
    newStackName: stackNameOf(preview.path),
    pieces: (preview.chunks ?? []).map(untouchedPiece),
    counts: null,
    refusal: null,
    stackArchived: !!preview.stackArchived,
  }
}

// The joined lines of paragraphs first..last.
function joinedLines(preview, first, last) {
  const lines = []
  for (let o = first; o <= last; o++) {
    const chunk = chunkAt(preview, o)
    if (!chunk) continue
    if (lines.length > 0) lines.push('')
    for (const line of chunk.text.split('\n')) lines.push(line)
  }
  return lines
}

const isWhole = (piece) => piece.first === piece.last && piece.fromLine === 0 && piece.toLine === null

export function pieceLines(preview, piece) {
  const lines = joinedLines(preview, piece.first, piece.last)
  return lines.slice(piece.fromLine, piece.toLine === null ? undefined : piece.toLine)
}

export function pieceText(preview, piece) {
  if (isWhole(piece)) return (chunkAt(preview, piece.first)?.text ?? '').trim()
  return pieceLines(preview, piece).join('\n').trim()
}

export function checkIsCurrent(preview, piece) {
  return !!piece.check && piece.checkedText !== null && piece.checkedText === pieceText(preview, piece)
}

const SPACE = /\s/
const isBlank = (line) => line.trim() === ''

// Whether text[s..e] (inclusive UTF-16 indices) holds at least 3 code points.
function atLeastThree(text, s, e) {
  if (e < s) return false
  if (e - s + 1 >= 6) return true
  return [...text.slice(s, e + 1)].length >= 3
}

/** The line numbers (within the piece) a split may start at. */
export function splitTargets(preview, piece) {
  const lines = pieceLines(preview, piece)
  if (lines.length < 2) return []
  const joined = lines.join('\n')
  const starts = new Array(lines.length)
  let at = 0
  for (let i = 0; i < lines.length; i++) {
    starts[i] = at
    at += lines[i].length + 1
  }
  // lastSolid[i]: the last non-space index below i; firstSolid: the first non-space index from i on.
  const n = joined.length
  const lastSolid = new Int32Array(n + 1)
  lastSolid[0] = -1
  for (let i = 0; i < n; i++) lastSolid[i + 1] = SPACE.test(joined[i]) ? lastSolid[i] : i
  const firstSolid = new Int32Array(n + 1)
  firstSolid[n] = n
  for (let i = n - 1; i >= 0; i--) firstSolid[i] = SPACE.test(joined[i]) ? firstSolid[i + 1] : i
  const out = []
  for (let t = 1; t < lines.length; t++) {
    if (isBlank(lines[t])) continue
    const cut = starts[t]
    const before = atLeastThree(joined, firstSolid[0], lastSolid[cut - 1])
    const after = atLeastThree(joined, firstSolid[cut], lastSolid[n])
    if (before && after) out.push(t)
  }
  return out
}

export function splitPiece(piece, target) {
  const n = piece.fromLine + target
  return [
    { ...piece, toLine: n, checkedText: null },
    { ...piece, fromLine: n, checkedText: null },
  ]
}

const lineCount = (preview, first, last) => joinedLines(preview, first, last).length

export function mergePieces(preview, a, b) {
  const merged = {
    first: a.first,
    last: Math.max(a.last, b.last),
    fromLine: a.fromLine,
    toLine: null,
    skip: a.skip && b.skip,
    vault: a.vault || b.vault,
    importAnyway: a.importAnyway || b.importAnyway,
    check: a.check,
    checkedText: null,
  }
  if (a.first === b.first && a.last === b.last && a.toLine !== null && a.toLine === b.fromLine) {
    return { ...merged, toLine: b.toLine }
  }
  if (a.toLine === null && b.fromLine === 0 && b.first === a.last + 1) {
    const L = lineCount(preview, a.first, a.last)
    return { ...merged, toLine: b.toLine === null ? null : L + 1 + b.toLine }
  }
  return null
}

export function isUntouched(piece) {
  return isWhole(piece) && !piece.skip && !piece.vault && !piece.importAnyway
}

// Vault and answer rules.

export function mayVault(check, vaultOpen) {
  if (!check) return !!vaultOpen
  if (check.outcome === 'trashed' || check.matchedSealed) return false
  if (check.outcome === 'oversized' && !check.matched) return false
  if (check.outcome === 'held' && !vaultOpen) return false
  return true
}

export const vaultEffective = (piece, vaultOpen) => !!piece.vault && !piece.skip && mayVault(piece.check, vaultOpen)

// A check made with the answer in its plan no longer says `held` (the answer
// is what lets the paragraph through), so its record keeps that it waited:
// otherwise the next plan would drop the answer, its check would wait again,
// and the answer would come and go with every check.
export const checkWaits = (check) => check?.outcome === 'held' || !!check?.answered

export const anywayEffective = (piece, vaultOpen) => !!piece.importAnyway && !piece.skip
  && !vaultEffective(piece, vaultOpen) && checkWaits(piece.check) && !!vaultOpen

// Plans.

function plannedFile(entry, newestAtTop, vaultOpen) {
  const { preview } = entry
  return {
    path: preview.path,
    mtime: preview.mtime,
    newestAtTop: !!newestAtTop,
    chunks: entry.pieces.map((piece) => ({
      text: pieceText(preview, piece),
      skip: !!piece.skip,
      vault: vaultEffective(piece, vaultOpen),
      importAnyway: anywayEffective(piece, vaultOpen),
      vaultLabel: null,
      color: null,
      kind: null,
    })),
    stackId: entry.stackId,
    newStack: entry.stackId == null ? { name: entry.newStackName, color: null, theme: null } : null,
  }
}

const checkable = (entries) => entries.filter((e) => !e.preview.error && !e.leftOut)

export const importableFiles = (entries) => checkable(entries).filter((e) => !e.refusal)

export function checkPlan(entries, newestAtTop, vaultOpen) {
  return { files: checkable(entries).map((e) => plannedFile(e, newestAtTop, vaultOpen)) }
}

export function commitPlan(entries, newestAtTop, vaultOpen) {
  return { files: importableFiles(entries).map((e) => plannedFile(e, newestAtTop, vaultOpen)) }
}

export function heldAnswers(entries, newestAtTop) {
  return {
    newestAtTop: !!newestAtTop,
    files: entries.map((e) => ({
      path: e.preview.path,
      mtime: e.preview.mtime,
      size: e.preview.size,
      leftOut: !!e.leftOut,
      stackId: e.stackId ?? null,
      newStackName: e.stackId == null ? e.newStackName : null,
      chunks: e.pieces.filter((p) => !isUntouched(p)).map((p) => ({
        first: p.first,
        last: p.last,
        fromLine: p.fromLine,
        toLine: p.toLine,
        skip: !!p.skip,
        vault: !!p.vault,
        importAnyway: !!p.importAnyway,
      })),
    })),
  }
}

/** The pieces of a fresh preview with the held chunks that still fit it. */
export function restorePieces(preview, held, same) {
  const ordinals = new Set(preview.chunks.map((c) => c.ordinal))
  const usable = (h) => {
    if (h.first > h.last) return false
    for (let o = h.first; o <= h.last; o++) {
      if (!ordinals.has(o) || !same(o)) return false
    }
    return true
  }
  const groups = new Map()
  for (const h of held ?? []) {
    if (!usable(h)) continue
    if (!groups.has(h.first)) groups.set(h.first, [])
    groups.get(h.first).push(h)
  }
  const pieces = []
  let skipTo = -1
  for (const chunk of preview.chunks) {
    if (chunk.ordinal <= skipTo) continue
    const group = groups.get(chunk.ordinal)
    if (!group) {
      pieces.push(untouchedPiece(chunk))
      continue
    }
    const sorted = [...group].sort((a, b) => a.fromLine - b.fromLine)
    for (const h of sorted) {
      pieces.push({
        first: h.first,
        last: h.last,
        fromLine: h.fromLine,
        toLine: h.toLine ?? null,
        skip: !!h.skip,
        vault: !!h.vault,
        importAnyway: !!h.importAnyway,
        check: null,
        checkedText: null,
      })
    }
    skipTo = Math.max(...sorted.map((h) => h.last))
  }
  return pieces
}

export function rereadMerge(entries, previews) {
  const byKey = new Map(entries.map((e) => [e.preview.key, e]))
  return previews.map((preview) => {
    const fresh = newImportEntry(preview)
    const old = byKey.get(preview.key)
    if (!old) return fresh
    const same = (o) => {
      const a = chunkAt(old.preview, o)
      const b = chunkAt(preview, o)
      return !!a && !!b && a.hash === b.hash
    }
    const touched = old.pieces.filter((p) => !isUntouched(p))
    return {
      ...fresh,
      leftOut: old.leftOut,
      newStackName: old.newStackName,
      stackId: preview.stackId ?? old.stackId,
      pieces: restorePieces(preview, touched, same),
    }
  })
}

/**
 * The check's answers on the entries. `plan`, the plan that was checked (its
 * files in the answer's order), marks the records of the chunks it answered
 * with import-anyway.
 */
export function applyCheck(entries, checkedFiles, plan = null) {
  const byKey = new Map((checkedFiles ?? []).map((f, i) => [f.key, { file: f, planned: plan?.files?.[i] }]))
  return entries.map((entry) => {
    const found = byKey.get(entry.preview.key)
    if (!found) return entry
    const { file, planned } = found
    const records = file.chunks ?? []
    const record = (i) => (planned?.chunks?.[i]?.importAnyway ? { ...records[i], answered: true } : records[i])
    return {
      ...entry,
      counts: file.counts ?? null,
      refusal: file.refusal ?? null,
      stackArchived: !!file.stackArchived,
      pieces: entry.pieces.map((piece, i) => (i < records.length
        ? { ...piece, check: record(i), checkedText: pieceText(entry.preview, piece) }
        : piece)),
    }
  })
}

const COUNT_FIELDS = ['created', 'updated', 'unchanged', 'skipped', 'vaulted', 'held', 'twinned', 'trashed', 'oversized', 'unlinked']

export function importTotals(entries) {
  const files = importableFiles(entries)
  if (files.some((e) => !e.counts)) return null
  const totals = Object.fromEntries(COUNT_FIELDS.map((f) => [f, 0]))
  totals.heldFile = false
  for (const { counts } of files) {
    for (const f of COUNT_FIELDS) totals[f] += counts[f] ?? 0
    if (counts.heldFile) totals.heldFile = true
  }
  return totals
}

export function importSummary(counts, vaultOpen) {
  const parts = [countLabel(counts.created, 'new note', 'new notes')]
  if (counts.updated > 0) parts.push(countLabel(counts.updated, 'update', 'updates'))
  if (counts.unchanged > 0) parts.push(`${grouped.format(counts.unchanged)} unchanged`)
  if (counts.skipped > 0) parts.push(`${grouped.format(counts.skipped)} skipped`)
  if (counts.vaulted > 0) parts.push(`${grouped.format(counts.vaulted)} into the Vault`)
  if (counts.held > 0) parts.push(`${grouped.format(counts.held)} ${vaultOpen ? 'waiting on you' : 'waiting for the Vault'}`)
  if (counts.oversized > 0) parts.push(`${grouped.format(counts.oversized)} too long`)
  return parts.join(' · ')
}

export function railState(entry, vaultOpen, stacks) {
  const { preview, counts } = entry
  if (preview.error) return { tone: 'error', text: 'Couldn’t read it' }
  if (entry.leftOut) return { tone: 'out', text: 'Left out' }
  if (preview.heldFile && !counts) return { tone: 'attention', text: 'On hold' }
  if (preview.heldFile) {
    const waiting = counts.held === 0 ? 'nothing waiting'
      : `${grouped.format(counts.held)} ${vaultOpen ? 'waiting on you' : 'wait for the Vault'}`
    return { tone: 'attention', text: `On hold · ${waiting}` }
  }
  const pieces = countLabel(entry.pieces.length, 'paragraph', 'paragraphs')
  if (counts && counts.oversized > 0) {
    return { tone: 'attention', text: `${pieces} · ${grouped.format(counts.oversized)} too long` }
  }
  if (entry.stackId == null) return { tone: 'plain', text: `${pieces} · new stack` }
  const stack = (stacks ?? []).find((s) => s.id === entry.stackId)
  return { tone: 'plain', text: `${pieces} · into ${stack ? stack.name : 'a stack'}` }
}

// Vault re-reads.

export function outcomesMoved(oldEntry, newEntry) {
  const heldMoved = !!oldEntry.preview.heldFile !== !!newEntry.preview.heldFile
  const a = oldEntry.preview.chunks
  const b = newEntry.preview.chunks
  if (a.length !== b.length) return { unlike: true, heldMoved, moved: 0 }
  let moved = 0
  for (let i = 0; i < a.length; i++) if (a[i].outcome !== b[i].outcome) moved++
  return { unlike: false, heldMoved, moved }
}

export function rereadChanged(oldEntries, newEntries) {
  const byKey = new Map(oldEntries.map((e) => [e.preview.key, e]))
  return newEntries.some((e) => {
    const old = byKey.get(e.preview.key)
    if (!old) return true
    const m = outcomesMoved(old, e)
    return m.unlike || m.heldMoved || m.moved > 0
  })
}

export function vaultRereadNotice(oldEntries, newEntries, vaultOpen, forImport) {
  const byKey = new Map(oldEntries.map((e) => [e.preview.key, e]))
  const sentences = []
  for (const entry of newEntries) {
    const old = byKey.get(entry.preview.key)
    if (!old) continue
    const m = outcomesMoved(old, entry)
    if (!m.unlike && !m.heldMoved && m.moved === 0) continue
    const name = baseName(entry.preview.path)
    if (entry.preview.heldFile) {
      sentences.push(m.moved === 0 ? `${name} is on hold.`
        : `${name} is on hold: ${countLabel(m.moved, 'paragraph waits', 'paragraphs wait')} until the Vault is open.`)
    } else {
      sentences.push(m.moved === 0 ? `${name} matched the note you sealed, so it isn’t on hold anymore.`
        : `${name} matched the note you sealed, so it isn’t on hold anymore and ${countLabel(m.moved, 'paragraph no longer waits', 'paragraphs no longer wait')}.`)
    }
  }
  let text = sentences.join(' ')
  if (sentences.length > 0) text += ' '
  text += 'Your answers are kept.'
  if (forImport && sentences.length > 0) text += ' Check them, then press Import again.'
  return { tone: 'notice', lead: `The Vault ${vaultOpen ? 'is open' : 'locked'}, so Quillory read the files again.`, text }
}

export function stackChoices(openStacks, allStacks, entry) {
  const earlier = entry?.preview?.stackId
  const open = openStacks ?? []
  if (earlier && !open.some((s) => s.id === earlier)) {
    const stack = (allStacks ?? []).find((s) => s.id === earlier)
    if (stack) return [stack, ...open]
  }
  return open
}

export function importProgress(payload, piecesPerFile) {
  if (!payload) return 0
  const total = (piecesPerFile ?? []).reduce((a, b) => a + b, 0)
  if (total === 0) return 0
  let before = 0
  for (let i = 0; i < payload.fileIndex && i < piecesPerFile.length; i++) before += piecesPerFile[i]
  return Math.min(1, (before + (payload.chunksDone ?? 0)) / total)
}

// Secret spans.

const encoder = new TextEncoder()

/**
 * Byte spans widened to whole characters: a start inside a character moves
 * back to its first byte, an end inside one moves past its last, so a mask
 * never cuts a character and never shows part of a secret.
 */
export function wholeCharSpans(text, spans) {
  if (!spans || spans.length === 0) return []
  // eslint-disable-next-line no-control-regex
  if (/^[\x00-\x7f]*$/.test(text)) return spans
  const bytes = encoder.encode(text)
  const inside = (i) => i > 0 && i < bytes.length && (bytes[i] & 0xc0) === 0x80
  return spans.map(({ start, end }) => {
    let s = start
    let e = end
    while (inside(s)) s--
    while (inside(e)) e++
    return { start: s, end: e }
  })
}

/** Whether two plans differ in their files or in any paragraph's Vault or import-anyway answer. */
export const answersMoved = (a, b) => a.files.length !== b.files.length || a.files.some((f, i) => {
  const g = b.files[i]
  return f.chunks.length !== g.chunks.length
    || f.chunks.some((c, j) => c.vault !== g.chunks[j].vault || c.importAnyway !== g.chunks[j].importAnyway)
})
