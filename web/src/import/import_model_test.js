import { describe, expect, it } from 'vitest'
import {
  anywayEffective, applyCheck, baseName, checkIsCurrent, checkPlan, commitPlan, folderName, heldAnswers,
  importProgress, importSummary, importTotals, mayVault, mergePieces, newImportEntry, pieceText, railState,
  rereadChanged, rereadMerge, restorePieces, splitPiece, splitTargets, stackChoices, vaultEffective,
  vaultRereadNotice, wholeCharSpans,
} from './import_model.js'

const check = (ordinal, outcome = 'create', more = {}) => ({
  ordinal, createdAt: '2026-01-01T00:00:00.000Z', outcome, detection: { kind: 'note' }, secretLike: [],
  matched: false, matchedSealed: false, noteBytes: 10, ...more,
})
const chunk = (ordinal, text, outcome = 'create', hash = `h${ordinal}:${text}`, more = {}) => ({
  ...check(ordinal, outcome, more), text, hash,
})
const preview = (texts, more = {}) => ({
  key: more.key ?? 'k1', path: more.path ?? '/home/u/notes/Shopping.TXT', mtime: '2026-01-01T00:00:00.000Z', size: 100,
  encoding: 'utf-8', error: null, stackId: null, stackArchived: false, unlinked: 0, heldFile: false,
  companionWarning: null, chunks: texts.map((t, i) => (typeof t === 'string' ? chunk(i, t) : t)), ...more,
})
const piece = (first, last, fromLine = 0, toLine = null, more = {}) => ({
  first, last, fromLine, toLine, skip: false, vault: false, importAnyway: false, check: null, checkedText: null, ...more,
})
const counts = (more = {}) => ({
  created: 0, updated: 0, unchanged: 0, skipped: 0, vaulted: 0, held: 0, heldFile: false, twinned: 0, trashed: 0,
  oversized: 0, unlinked: 0, ...more,
})

describe('names and entries', () => {
  it.each([
    ['/home/u/a.txt', 'a.txt', '/home/u'],
    ['a.txt', 'a.txt', 'a.txt'],
    ['/a.txt', 'a.txt', '/a.txt'],
    ['/home/u/back\\slash.txt', 'back\\slash.txt', '/home/u'],
  ])('%s', (path, base, folder) => {
    expect(baseName(path)).toBe(base)
    expect(folderName(path)).toBe(folder)
  })

  it('a new entry is named after its file and has one checked piece per paragraph', () => {
    const e = newImportEntry(preview(['one', 'two']))
    expect(e.newStackName).toBe('Shopping')
    expect(e.pieces).toHaveLength(2)
    expect(checkIsCurrent(e.preview, e.pieces[1])).toBe(true)
    expect(e.counts).toBeNull()
  })
})

describe('splitting and merging', () => {
  const p = preview(['ab\ncde\nfgh', 'x1\ny22\nzzz', 'last'])

  it.each([
    ['2, 3 and 3 characters', piece(0, 0), [2]],
    ['a blank line is never a target', { ...piece(0, 0) }, [2]],
    ['two paragraphs joined by an empty line', piece(0, 1), [2, 4, 5, 6]],
  ])('targets: %s', (_, pc, targets) => {
    expect(splitTargets(p, pc)).toEqual(targets)
  })

  it('a split and a merge give back the line range, with no checked text', () => {
    const whole = { ...piece(0, 1), check: check(0), checkedText: 'x' }
    const [a, b] = splitPiece(whole, 4)
    expect([a.fromLine, a.toLine, b.fromLine, b.toLine]).toEqual([0, 4, 4, null])
    expect(a.check).toEqual(check(0))
    expect(pieceText(p, a)).toBe('ab\ncde\nfgh')
    expect(pieceText(p, b)).toBe('x1\ny22\nzzz')
    const back = mergePieces(p, a, b)
    expect([back.first, back.last, back.fromLine, back.toLine, back.checkedText]).toEqual([0, 1, 0, null, null])
  })

  it('a piece running to its end merges with the start of the next paragraph', () => {
    const m = mergePieces(p, piece(0, 0), piece(1, 1, 0, 2))
    expect([m.first, m.last, m.toLine]).toEqual([0, 1, 3 + 1 + 2])
    expect(pieceText(p, m)).toBe('ab\ncde\nfgh\n\nx1\ny22')
  })

  it.each([
    ['not adjacent', piece(0, 0), piece(2, 2)],
    ['the first ends early', piece(0, 0, 0, 2), piece(1, 1)],
    ['the second starts late', piece(0, 0), piece(1, 1, 1, null)],
  ])('cannot merge: %s', (_, a, b) => expect(mergePieces(p, a, b)).toBeNull())

  it.each([
    [{ skip: true }, {}, { skip: false, vault: false }],
    [{ skip: true }, { skip: true }, { skip: true, vault: false }],
    [{ vault: true }, {}, { skip: false, vault: true }],
    [{}, { vault: true, skip: true }, { skip: false, vault: true }],
  ])('merged answers %j + %j', (a, b, want) => {
    const m = mergePieces(p, piece(0, 0, 0, null, a), piece(1, 1, 0, null, b))
    expect({ skip: m.skip, vault: m.vault }).toEqual(want)
  })
})

describe('vault and answer rules', () => {
  it.each([
    [null, true, true],
    [null, false, false],
    [check(0, 'trashed'), true, false],
    [check(0, 'update', { matchedSealed: true }), true, false],
    [check(0, 'oversized'), true, false],
    [check(0, 'oversized', { matched: true }), true, true],
    [check(0, 'held'), false, false],
    [check(0, 'held'), true, true],
    [check(0, 'create'), false, true],
  ])('mayVault(%j, open %s) is %s', (c, open, want) => expect(mayVault(c, open)).toBe(want))

  it('a piece asking for the Vault over a Trash match plans no vault', () => {
    const e = { ...newImportEntry(preview([chunk(0, 'secret', 'trashed')])) }
    e.pieces = [{ ...e.pieces[0], vault: true }]
    expect(checkPlan([e], false, true).files[0].chunks[0].vault).toBe(false)
  })

  it.each([
    [true, true], [false, false],
  ])('import anyway on a waiting piece with the Vault open %s plans %s', (open, want) => {
    const pc = piece(0, 0, 0, null, { importAnyway: true, check: check(0, 'held') })
    expect(anywayEffective(pc, open)).toBe(want)
    expect(anywayEffective({ ...pc, vault: true }, true)).toBe(false)
    expect(vaultEffective({ ...pc, vault: true, skip: true }, true)).toBe(false)
  })
})

describe('plans and held answers', () => {
  const a = newImportEntry(preview(['one', 'two'], { key: 'a', path: '/d/a.txt' }))
  const b = { ...newImportEntry(preview(['three'], { key: 'b', path: '/d/b.txt', stackId: 'S1' })), refusal: { message: 'no' } }
  const broken = newImportEntry(preview([], { key: 'c', path: '/d/c.txt', error: { code: 'import_file', message: 'x' } }))
  const out = { ...newImportEntry(preview(['four'], { key: 'd', path: '/d/d.txt' })), leftOut: true }

  it('checks every readable included file and imports only those not refused', () => {
    const all = [a, b, broken, out]
    expect(checkPlan(all, true, false).files.map((f) => f.path)).toEqual(['/d/a.txt', '/d/b.txt'])
    const plan = commitPlan(all, true, false)
    expect(plan.files).toEqual([{
      path: '/d/a.txt', mtime: a.preview.mtime, newestAtTop: true, stackId: null,
      newStack: { name: 'a', color: null, theme: null },
      chunks: ['one', 'two'].map((text) => ({ text, skip: false, vault: false, importAnyway: false, vaultLabel: null, color: null, kind: null })),
    }])
  })

  it('holds every file with only its touched pieces, and no file text', () => {
    const edited = { ...a, pieces: [a.pieces[0], { ...a.pieces[1], skip: true }] }
    const held = heldAnswers([edited, b, out], false)
    expect(held.files.map((f) => [f.path, f.leftOut, f.stackId, f.newStackName, f.chunks.length]))
      .toEqual([['/d/a.txt', false, null, 'a', 1], ['/d/b.txt', false, 'S1', null, 0], ['/d/d.txt', true, null, 'd', 0]])
    expect(held.files[0].chunks[0]).toEqual({ first: 1, last: 1, fromLine: 0, toLine: null, skip: true, vault: false, importAnyway: false })
    expect(JSON.stringify(held)).not.toContain('two')
  })
})

describe('restoring and re-reading', () => {
  const p = preview(['p0', 'p1\nline', 'p2', 'p3'])

  it('restores usable held chunks in line order and skips what they cover', () => {
    const held = [
      { first: 1, last: 1, fromLine: 1, toLine: null, skip: true, vault: false, importAnyway: false },
      { first: 1, last: 1, fromLine: 0, toLine: 1, skip: false, vault: true, importAnyway: false },
      { first: 2, last: 3, fromLine: 0, toLine: null, skip: false, vault: false, importAnyway: false },
      { first: 3, last: 9, fromLine: 0, toLine: null, skip: true, vault: false, importAnyway: false },
      { first: 2, last: 1, fromLine: 0, toLine: null, skip: true, vault: false, importAnyway: false },
    ]
    const pieces = restorePieces(p, held, () => true)
    expect(pieces.map((x) => [x.first, x.last, x.fromLine, x.toLine, x.skip, x.vault])).toEqual([
      [0, 0, 0, null, false, false], [1, 1, 0, 1, false, true], [1, 1, 1, null, true, false], [2, 3, 0, null, false, false],
    ])
    expect(pieces[1].check).toBeNull()
    expect(pieces[0].check).not.toBeNull()
  })

  it('a re-read drops the answers on a changed paragraph and keeps the others', () => {
    const old = newImportEntry(p)
    old.pieces = old.pieces.map((x, i) => (i === 1 || i === 2 ? { ...x, skip: true } : x))
    old.leftOut = true
    old.newStackName = 'Mine'
    const fresh = preview(['p0', chunk(1, 'p1\nchanged'), 'p2', 'p3'], { stackId: 'S9' })
    const [merged] = rereadMerge([old, newImportEntry(preview(['z'], { key: 'gone' }))].slice(0, 1), [fresh])
    expect(merged.pieces.map((x) => x.skip)).toEqual([false, false, true, false])
    expect([merged.leftOut, merged.newStackName, merged.stackId, merged.counts]).toEqual([true, 'Mine', 'S9', null])
    expect(rereadMerge([old], [])).toEqual([])
  })

  it('a check lands on pieces by position and marks them current', () => {
    const e = newImportEntry(p)
    e.pieces = [...splitPiece(e.pieces[0], 0), ...e.pieces.slice(1)]
    const [after] = applyCheck([e], [{ key: 'k1', counts: counts({ created: 1 }), refusal: null, stackArchived: true, chunks: [check(0, 'update')] }])
    expect(after.counts.created).toBe(1)
    expect(after.stackArchived).toBe(true)
    expect(after.pieces[0].check.outcome).toBe('update')
    expect(checkIsCurrent(p, after.pieces[0])).toBe(true)
    expect(after.pieces[1].checkedText).toBeNull()
  })
})

describe('totals, summary and rail', () => {
  const e = (c, more = {}) => ({ ...newImportEntry(preview(['a', 'b'], more)), counts: c })

  it('totals stay empty until every importable file has counts', () => {
    expect(importTotals([e(counts({ created: 2 })), e(null, { key: 'x' })])).toBeNull()
    const t = importTotals([e(counts({ created: 2, heldFile: true })), e(counts({ created: 1, held: 3 }), { key: 'x' }), { ...e(null), leftOut: true }])
    expect([t.created, t.held, t.heldFile]).toEqual([3, 3, true])
  })

  it.each([
    [counts(), true, '0 new notes'],
    [counts({ created: 1, updated: 1, unchanged: 1200, skipped: 2, vaulted: 1, held: 2, oversized: 1 }), true,
      '1 new note · 1 update · 1,200 unchanged · 2 skipped · 1 into the Vault · 2 waiting on you · 1 too long'],
    [counts({ created: 3, held: 1 }), false, '3 new notes · 1 waiting for the Vault'],
  ])('summary %#', (c, open, text) => expect(importSummary(c, open)).toBe(text))

  const stacks = [{ id: 'S1', name: 'Work' }]
  it.each([
    [{ preview: { error: { message: 'x' } } }, 'error', 'Couldn’t read it'],
    [{ leftOut: true }, 'out', 'Left out'],
    [{ preview: { heldFile: true } }, 'attention', 'On hold'],
    [{ preview: { heldFile: true }, counts: counts() }, 'attention', 'On hold · nothing waiting'],
    [{ preview: { heldFile: true }, counts: counts({ held: 2 }) }, 'attention', 'On hold · 2 wait for the Vault'],
    [{ counts: counts({ oversized: 1 }) }, 'attention', '2 paragraphs · 1 too long'],
    [{}, 'plain', '2 paragraphs · new stack'],
    [{ stackId: 'S1' }, 'plain', '2 paragraphs · into Work'],
    [{ stackId: 'S2' }, 'plain', '2 paragraphs · into a stack'],
  ])('rail %#', (change, tone, text) => {
    const base = newImportEntry(preview(['a', 'b']))
    const entry = { ...base, ...change, preview: { ...base.preview, ...change.preview } }
    expect(railState(entry, false, stacks)).toEqual({ tone, text })
  })
})

describe('vault re-read notices', () => {
  const entry = (outcomes, heldFile, key = 'k1') => newImportEntry(preview(outcomes.map((o, i) => chunk(i, `t${i}`, o)), { key, heldFile, path: `/d/${key}.txt` }))

  it.each([
    [['held', 'create'], true, ['create', 'create'], false, true, true,
      'k1.txt matched the note you sealed, so it isn’t on hold anymore and 1 paragraph no longer waits. Your answers are kept. Check them, then press Import again.'],
    [['create'], false, ['create'], true, false, false, 'k1.txt is on hold. Your answers are kept.'],
    [['create', 'create'], false, ['held', 'held'], true, false, false,
      'k1.txt is on hold: 2 paragraphs wait until the Vault is open. Your answers are kept.'],
    [['create'], false, ['create'], false, true, true, 'Your answers are kept.'],
  ])('notice %#', (before, heldBefore, after, heldAfter, open, forImport, text) => {
    const olds = [entry(before, heldBefore)]
    const news = [entry(after, heldAfter)]
    const notice = vaultRereadNotice(olds, news, open, forImport)
    expect(notice.lead).toBe(`The Vault ${open ? 'is open' : 'locked'}, so Quillory read the files again.`)
    expect(notice.text).toBe(text)
  })

  it('changed: a new file, a different paragraph count or a moved outcome', () => {
    const same = [entry(['create'], false)]
    expect(rereadChanged(same, [entry(['create'], false)])).toBe(false)
    expect(rereadChanged(same, [entry(['create'], false, 'other')])).toBe(true)
    expect(rereadChanged(same, [entry(['create', 'create'], false)])).toBe(true)
    expect(rereadChanged(same, [entry(['held'], false)])).toBe(true)
  })
})

describe('stacks, progress and secret spans', () => {
  it('an archived earlier stack comes first', () => {
    const open = [{ id: 'A' }, { id: 'B' }]
    const all = [...open, { id: 'Z', archived: true }]
    expect(stackChoices(open, all, { preview: { stackId: 'Z' } }).map((s) => s.id)).toEqual(['Z', 'A', 'B'])
    expect(stackChoices(open, all, { preview: { stackId: 'A' } }).map((s) => s.id)).toEqual(['A', 'B'])
  })

  it.each([
    [null, [3], 0], [{ fileIndex: 0, chunksDone: 1 }, [0, 0], 0],
    [{ fileIndex: 1, chunksDone: 1 }, [3, 1], 1], [{ fileIndex: 1, chunksDone: 0 }, [2, 2], 0.5],
    [{ fileIndex: 1, chunksDone: 9 }, [2, 2], 1],
  ])('progress %#', (payload, per, want) => expect(importProgress(payload, per)).toBe(want))

  it.each([
    ['abc', [{ start: 1, end: 2 }], [{ start: 1, end: 2 }]],
    ['a€b', [{ start: 2, end: 3 }], [{ start: 1, end: 4 }]],
    ['é€', [{ start: 1, end: 4 }], [{ start: 0, end: 5 }]],
  ])('spans of %s widen to whole characters', (text, spans, want) => expect(wholeCharSpans(text, spans)).toEqual(want))
})
