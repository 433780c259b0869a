// The transport to the back end: commands by wire name through the shell
// bridge (`window.__QUILLORY_SHELL__`, defined by the shell's init script
// before any page script runs). Screens call the named functions of
// commands.js rather than `invokeCommand` itself. Every failure reaches
// callers as a CommandError {code, message, path}; the client never retries.

const GENERIC_FAILURE = 'Quillory could not run that command.'

/** The bridge object, or null when the page runs in a plain browser. */
export function shellBridge() {
  return (typeof window !== 'undefined' && window.__QUILLORY_SHELL__) || null
}

/** Whether the shell's command bridge exists in this page. */
export function shellPresent() {
  return shellBridge() !== null
}

/**
 * Normalises anything a command call rejected with. The back end answers a
 * CommandError object or a plain rejection text (an ACL refusal, an
 * unreadable argument); thrown exceptions and texts are not meant for the
 * user, so they become the generic `internal` error.
 */
export function toCommandError(value) {
  if (value !== null && typeof value === 'object'
      && typeof value.code === 'string' && typeof value.message === 'string') {
    return {
      code: value.code,
      message: value.message,
      path: typeof value.path === 'string' ? value.path : null,
    }
  }
  return { code: 'internal', message: GENERIC_FAILURE, path: null }
}

/**
 * Calls a command. `args` is a plain object (an empty one when omitted) or a
 * Uint8Array for the one command that takes raw bytes. Resolves with the
 * command's result unchanged; rejects with a CommandError.
 */
export async function invokeCommand(name, args) {
  try {
    const bridge = shellBridge()
    if (!bridge) throw new Error('no shell bridge')
    return await bridge.invoke(name, args ?? {})
  } catch (reason) {
    throw toCommandError(reason)
  }
}

/** The shell's URL for a file under one of its custom schemes. */
export function shellFileUrl(path, scheme = 'asset') {
  const bridge = shellBridge()
  if (bridge) return bridge.convertFileSrc(path, scheme)
  // Without the shell, the http form the page sees custom schemes in.
  return `http://${scheme}.localhost/${encodeURIComponent(path)}`
}

/** The URL of a note picture by its content hash. */
export function attachmentUrl(hash) {
  return shellFileUrl(hash, 'attachment')
}
