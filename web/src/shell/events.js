// Listening to the back end's named events through the shell bridge. The
// handler receives the payload alone. `listenEvent` resolves to an async
// unlisten function, or rejects with the shell's reason when it refuses the
// listener (or when there is no shell).
import { shellBridge } from './bridge.js'

export async function listenEvent(name, handler) {
  const bridge = shellBridge()
  if (!bridge) throw new Error('no shell bridge')
  return bridge.listen(name, (payload) => handler(payload))
}

const withPayload = (name) => (handler) => listenEvent(name, handler)
const withoutPayload = (name) => (handler) => listenEvent(name, () => handler())

export const onDataChanged = withPayload('data-changed')
export const onStackMenu = withPayload('stack-menu')
export const onVaultLocked = withPayload('vault-locked')
export const onVaultUnlocked = withoutPayload('vault-unlocked')
export const onHotkeyStatus = withoutPayload('hotkey-status')
