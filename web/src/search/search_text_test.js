import { describe, expect, it } from 'vitest'
import { groupHits, mergeHits, snippetParts, tagQueryText } from './search_text.js'

describe('snippetParts', () => {
  it.each([
    ['plain', [{ text: 'plain', marked: false }]],
    ['a <mark>b</mark> c', [{ text: 'a ', marked: false }, { text: 'b', marked: true }, { text: ' c', marked: false }]],
    ['Tom &amp; <mark>Jerry</mark>', [{ text: 'Tom & ', marked: false }, { text: 'Jerry', marked: true }]],
    ['<mark>x</mark><mark>y</mark>', [{ text: 'x', marked: true }, { text: 'y', marked: true }]],
    ['&lt;b&gt; &quot;q&quot; &#39;s&#39; &nbsp; &amp;lt;', [{ text: '<b> "q" \'s\' &nbsp; &lt;', marked: false }]],
    ['<b>not markup</b>', [{ text: '<b>not markup</b>', marked: false }]],
    ['', []],
  ])('%j', (snippet, parts) => {
    expect(snippetParts(snippet)).toEqual(parts)
  })
})

describe('tagQueryText', () => {
  it('quotes names with white space only', () => {
    expect(tagQueryText('work')).toBe('#work')
    expect(tagQueryText('to do')).toBe('#"to do"')
  })
})

describe('hits', () => {
  const hit = (noteId, stackId, extra = {}) => ({ noteId, stackId, ...extra })
  it('adds only Vault hits not found by the plain search, after the plain ones', () => {
    const merged = mergeHits([hit('a', 's1'), hit('b', 's2')], [hit('b', 's2', { vaulted: true }), hit('c', 's1', { vaulted: true })])
    expect(merged.map((h) => h.noteId)).toEqual(['a', 'b', 'c'])
    expect(merged[1].vaulted).toBeUndefined()
  })
  it('groups by stack in order of first hit and keeps the first hit’s archived mark', () => {
    const groups = groupHits([hit('a', 's2', { stackArchived: true }), hit('b', 's1'), hit('c', 's2')])
    expect(groups.map((g) => [g.stackId, g.archived, g.hits.map((h) => h.noteId)]))
      .toEqual([['s2', true, ['a', 'c']], ['s1', false, ['b']]])
  })
})
