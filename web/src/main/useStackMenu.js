// The native stack menu's Claude switch, saved on the stack it was opened
// on. Listened to once: every listener costs the shell a call, and the
// stack list changes with every switch of stack, so the handler reads the
// newest list.
import { useEffect, useRef } from 'react'
import { stackUpdate } from '../shell/commands.js'
import { onStackMenu } from '../shell/events.js'
import { problem } from './useNotice.js'

export function useStackMenu(stacksRead, say, openStacks) {
  const latestRead = useRef(stacksRead)
  latestRead.current = stacksRead
  const latestOpen = useRef(openStacks)
  latestOpen.current = openStacks
  useEffect(() => {
    let unlisten = null
    let live = true
    onStackMenu(async (payload) => {
      const read = latestRead.current
      const stack = read.status === 'ready' ? read.value.find((s) => s.id === payload?.stackId) : null
      if (!stack) return
      if (payload.action === 'settings') { latestOpen.current?.(); return }
      if (payload.action === 'claude-on' || payload.action === 'claude-off') {
        try {
          await stackUpdate({ id: stack.id, patch: { claude: payload.action === 'claude-on' } })
        } catch (error) {
          say(problem('Couldn’t save that.', error))
        }
      }
    }).then((u) => { if (live) unlisten = u; else u().catch(() => {}) }, () => {})
    return () => { live = false; unlisten?.().catch(() => {}) }
  }, [say])
}
