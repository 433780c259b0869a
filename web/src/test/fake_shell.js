// A stand-in for the shell bridge the page talks to, for tests: it records
// every command call and lets the test settle each one by hand, and delivers
// events the way the shell does (payload as JSON text).

export function deferred() {
  let resolve
  let reject
  const promise = new Promise((res, rej) => { resolve = res; reject = rej })
  return { promise, resolve, reject }
}

export function installFakeShell({ label = 'main', refuse = [] } = {}) {
  const calls = []
  const listeners = new Map()
  let nextId = 1

  const shell = Object.freeze({
    label,
    invoke(command, args) {
      // How many listeners were in place when the call was made.
      const listening = [...listeners.values()].reduce((n, m) => n + m.size, 0)
      const call = { command, args, listening, ...deferred() }
      calls.push(call)
      return call.promise
    },
    async listen(event, handler) {
      // The shell asks its admission first: a round trip before the handler is in place.
      await Promise.resolve()
      if (refuse.includes(event)) throw `Command plugin:event|listen not allowed by ACL`
      const id = nextId++
      if (!listeners.has(event)) listeners.set(event, new Map())
      listeners.get(event).set(id, handler)
      return async () => { listeners.get(event)?.delete(id) }
    },
    convertFileSrc(path, scheme = 'asset') {
      return `http://${scheme}.localhost/${encodeURIComponent(path)}`
    },
    deliver(event, payloadJsonText) {
      const payload = JSON.parse(payloadJsonText)
      for (const handler of [...(listeners.get(event)?.values() ?? [])]) handler(payload)
    },
  })
  window.__QUILLORY_SHELL__ = shell

  return {
    shell,
    calls,
    /** Calls of one command, in order. */
    callsOf: (command) => calls.filter((c) => c.command === command),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    emit: (event, payload) => shell.deliver(event, JSON.stringify(payload ?? null)),
    remove: () => { delete window.__QUILLORY_SHELL__ },
  }
}
