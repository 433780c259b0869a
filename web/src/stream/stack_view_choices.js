// useStackViewChoices: a stack's filter, sort, tag and view as the user last
// chose them. A choice shows at once (pending) and is saved with
// stack_update; saves run one after another across every stack, and only
// the newest choice of a stack lands its answer.
import { useCallback, useRef, useState } from 'react'
import { stackUpdate } from '../shell/commands.js'

export function useStackViewChoices(stacksQuery, refused) {
  const [pending, setPending] = useState({})
  const chain = useRef(Promise.resolve())
  const numbers = useRef({})
  const latest = useRef({ stacksQuery, refused })
  latest.current = { stacksQuery, refused }

  const of = useCallback((stack) => {
    const mine = pending[stack.id]
    const stored = stack.filters ?? {}
    return {
      filters: mine?.filters ?? { filter: stored.filter ?? 'all', sort: stored.sort ?? 'newest', tag: stored.tag ?? null },
      view: mine?.view ?? stack.view ?? 'stream',
    }
  }, [pending])

  const choose = useCallback((stack, choice) => {
    const number = (numbers.current[stack.id] ?? 0) + 1
    numbers.current[stack.id] = number
    setPending((p) => ({ ...p, [stack.id]: { ...p[stack.id], ...choice, number } }))
    const save = chain.current.then(async () => {
      const patch = {
        name: null, color: null, theme: null, sync: null,
        view: choice.view ?? null, filters: choice.filters ?? null,
      }
      let saved = null
      let error = null
      try {
        saved = await stackUpdate({ id: stack.id, patch })
      } catch (e) {
        error = e
      }
      if (error) latest.current.refused?.(stack, error)
      if (numbers.current[stack.id] === number) {
        setPending((p) => {
          const { [stack.id]: _, ...rest } = p
          return rest
        })
        const query = latest.current.stacksQuery
        if (saved && query.read.status === 'ready') {
          query.replace(query.read.value.map((s) => (s.id === saved.id ? saved : s)))
        }
      }
      return error === null
    })
    chain.current = save.catch(() => false)
    return save
  }, [])

  return { of, choose }
}
