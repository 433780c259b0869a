// The empty-store pieces: whether every other stack is empty too (so the
// first-run offers may show) and the sample notes the shell can add.
import { useEffect, useState } from 'react'
import { streamIndex } from '../shell/commands.js'

const paragraph = (text) => `<p>${text}</p>`
const plainNote = (html, color) => ({ html, color, kind: null, dueAt: null, createdAt: null, hashtags: false })

const SAMPLES = [
  ['blue', paragraph('Read later: https://en.wikipedia.org/wiki/Commonplace_book')],
  ['yellow', paragraph('Remind me to call the plumber before Friday')],
  ['green', paragraph('Rhino Plumbing, 555-210-4242')],
  ['orange', paragraph('Kitchen trim paint: #f5c518, and the door frames in #2b2b2b')],
  ['teal', '<pre><code>git commit --amend --no-edit</code></pre>'],
  ['purple', paragraph('Rewrite this in plain words, keep the jokes, and cut it to about half the length. Then say in one line what you took out, so I can tell whether the trimming went too far.')],
]

/** The six sample notes in creation order: the last listed is made first, so newest-first shows them in order. */
export function sampleNotes() {
  return SAMPLES.map(([color, html]) => plainNote(html, color)).reverse()
}

/** "asking", "yes" (every other stack is empty) or "no". */
export function useFirstRunCheck(enabled, stacks, currentId) {
  const others = (stacks ?? []).filter((s) => s.id !== currentId).map((s) => s.id)
  const othersKey = others.join(' ')
  const [answer, setAnswer] = useState({ key: null, value: 'asking' })
  useEffect(() => {
    if (!enabled) return undefined
    let live = true
    ;(async () => {
      for (const stackId of othersKey === '' ? [] : othersKey.split(' ')) {
        let count
        try {
          const index = await streamIndex({ query: { stackId, filter: 'pinned', sort: 'newest' } })
          count = index.stackCount
        } catch {
          count = 1
        }
        if (!live) return
        if (count > 0) { setAnswer({ key: othersKey, value: 'no' }); return }
      }
      if (live) setAnswer({ key: othersKey, value: 'yes' })
    })()
    return () => { live = false }
  }, [enabled, othersKey])
  if (!enabled) return 'no'
  return answer.key === othersKey ? answer.value : 'asking'
}
