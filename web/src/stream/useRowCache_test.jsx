// The list's row cache and the cards' parsed documents: the text of a note
// that is sealed now, or of every note once the Vault changed, leaves the
// page's memory with its row.
import { act, useEffect } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { cardDocCache } from '../card/doc_view.jsx'
import { callAnswerer, settle } from '../test/answers.js'
import { installFakeShell } from '../test/fake_shell.js'
import { mountRoot } from '../test/mount.js'
import { useRowCache } from './useRowCache.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let cache
function Cards({ ids }) {
  cache = useRowCache()
  useEffect(() => { cache.want(ids, 0) })
  return null
}

const note = (id, html) => ({ id, body: html == null ? null : { html, plainText: html } })

describe('the row cache and the cards’ documents', () => {
  let fake
  let mount
  const answer = callAnswerer(() => fake)

  beforeEach(async () => {
    cardDocCache.clear()
    fake = installFakeShell()
    mount = mountRoot()
    await act(async () => mount.root.render(<Cards ids={['a', 'b']} />))
    await settle()
    for (const id of ['a', 'b']) cardDocCache.document(id, `<p>secret of ${id}</p>`)
  })
  afterEach(async () => {
    await mount.unmount()
    fake.remove()
    cardDocCache.clear()
  })

  it('drops the document of a note answered without a body', async () => {
    await answer('notes_by_ids', [note('a', null), note('b', '<p>secret of b</p>')])
    expect(cache.get('a')).toMatchObject({ status: 'ready' })
    expect(cardDocCache.size()).toBe(1)
  })

  it('empties the documents when the Vault changes', async () => {
    await answer('notes_by_ids', [note('a', '<p>secret of a</p>'), note('b', '<p>secret of b</p>')])
    await act(async () => fake.emit('data-changed', { area: 'vault' }))
    expect(cache.get('a')).toEqual({ status: 'withheld' })
    expect(cardDocCache.size()).toBe(0)
  })
})
