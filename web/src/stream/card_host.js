// CardHost: the one object through which a note card acts on the stream. It
// keeps one identity for the life of the list (cards are memoised on their
// inputs) and sends each call to the newest implementation the list gave it.

/** A host whose every method calls `impl.current[name]`. */
export function makeCardHost(impl) {
  return new Proxy(Object.freeze({}), {
    get(_, name) {
      if (typeof name !== 'string') return undefined
      return (...args) => impl.current[name]?.(...args)
    },
    has(_, name) {
      return typeof name === 'string' && typeof impl.current[name] === 'function'
    },
  })
}

/** "Couldn’t pin this note." + " " + message, as every problem notice reads. */
export const problemText = (sentence, error) => `${sentence} ${error?.message ?? ''}`.trim()
