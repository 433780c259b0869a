// Paper colours of new notes: the eight colours, and picking one unlike the
// notes beside it, by cycling or at random, with the last pick remembered
// (shared by both windows through local storage).
import { useEffect, useState } from 'react'

export const PAPER_COLORS = Object.freeze(['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'])

const PICK_KEY = 'quillory.paperPick'
const PICK_EVENT = 'quillory:paper-pick'

export function readPaperPick(storage = globalThis.localStorage) {
  const out = { method: 'random', last: null, randomDefault: false }
  try {
    const v = JSON.parse(storage.getItem(PICK_KEY))
    if (v && typeof v === 'object') {
      if (v.method === 'cycle') out.method = 'cycle'
      if (PAPER_COLORS.includes(v.last)) out.last = v.last
      out.randomDefault = v.randomDefault === true
    }
  } catch { /* the defaults stand */ }
  return out
}

export function writePaperPick(fields, storage = globalThis.localStorage) {
  try {
    storage.setItem(PICK_KEY, JSON.stringify({ ...readPaperPick(storage), ...fields }))
  } catch { /* ignored: the memory is a convenience */ }
  globalThis.dispatchEvent?.(new Event(PICK_EVENT))
}

/** The pick memory, following writes here and in the other window. */
export function usePaperPick() {
  const [pick, setPick] = useState(() => readPaperPick())
  useEffect(() => {
    const reread = () => setPick(readPaperPick())
    const onStorage = (e) => { if (e.key === PICK_KEY || e.key === null) reread() }
    window.addEventListener(PICK_EVENT, reread)
    window.addEventListener('storage', onStorage)
    return () => {
      window.removeEventListener(PICK_EVENT, reread)
      window.removeEventListener('storage', onStorage)
    }
  }, [])
  return pick
}

/** A colour unlike the neighbours: the next in cycle order after `last`, or a random one. */
export function pickPaperColor(neighbours, method, last, random = Math.random) {
  const avoided = new Set(neighbours.filter(Boolean))
  let allowed = PAPER_COLORS.filter((c) => !avoided.has(c))
  if (allowed.length === 0) allowed = [...PAPER_COLORS]
  if (method === 'cycle') {
    const start = last == null ? 0 : PAPER_COLORS.indexOf(last) + 1
    for (let i = 0; i < PAPER_COLORS.length; i++) {
      const c = PAPER_COLORS[(start + i) % PAPER_COLORS.length]
      if (allowed.includes(c)) return c
    }
  }
  return allowed[Math.min(allowed.length - 1, Math.floor(random() * allowed.length))]
}

/** Colours for the notes of `ids`, each unlike the notes around it as they are shown. */
export function pickPaperColors(notes, ids, method, last, random = Math.random) {
  const wanted = new Set(ids)
  const picks = {}
  let running = last
  notes.forEach((note, i) => {
    if (!wanted.has(note.id)) return
    const before = notes[i - 1]
    const after = notes[i + 1]
    const avoid = [
      before ? (picks[before.id] ?? before.color) : null,
      note.color,
      after && !wanted.has(after.id) ? after.color : null,
    ]
    const c = pickPaperColor(avoid, method, running, random)
    picks[note.id] = c
    running = c
  })
  return { picks, last: running }
}

/** Picks by the memory's method and last pick, and remembers the pick. */
export function nextPaperColor(neighbours) {
  const { method, last } = readPaperPick()
  const c = pickPaperColor(neighbours, method, last)
  writePaperPick({ last: c })
  return c
}
