// The native stack menu: Export and Stack settings open the settings (Export
// at that stack), and the Claude switch is saved on the stack it was opened
// on. Listened to once: every listener costs the shell a call, and the
// stack list changes with every switch of stack, so the handler reads the
// newest list.
import { useEffect, useRef } from 'react'
import { stackUpdate } from '../shell/commands.js'
import { onStackMenu } from '../shell/events.js'
import { problem } from './useNotice.js'

// `open` is {stacks(), export(stackId)}: the settings sections the menu leads to.
export function useStackMenu(stacksRead, say, open) {
  const latestRead = useRef(stacksRead)
  latestRead.current = stacksRead
  const latestOpen = useRef(open)
  latestOpen.current = open
  useEffect(() => {
    let unlisten = null
    let live = true
    onStackMenu(async (payload) => {
      const read = latestRead.current
      const stack = read.status === 'ready' ? read.value.find((s) => s.id === payload?.stackId) : null
      if (!stack) return
      if (payload.action === 'settings') { latestOpen.current.stacks(); return }
      if (payload.action === 'export') { latestOpen.current.export(stack.id); return }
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
