// What the Vault dialogs read: the unlock time, the system sign-in status
// and the drive key that waits for a decision, and the prompt that holds
// one drive key record until the user adopts, keeps or moves past it.
import { useCallback, useEffect, useState } from 'react'
import { reads, vaultDriveKey } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

const FALLBACK_MINUTES = 5

/** The unlock time in minutes, or null while the Vault settings load; a failed read counts as 5. */
export function useUnlockMinutes() {
  const { read } = useQuery(reads.vaultSettings(), ['vault'])
  if (read.status === 'loading') return null
  if (read.status === 'failed') return FALLBACK_MINUTES
  return read.value?.unlockMinutes ?? FALLBACK_MINUTES
}

/** {loading, value}: a failed read counts as none (null). */
function settled(read) {
  if (read.status === 'loading') return { loading: true, value: null }
  return { loading: false, value: read.status === 'ready' ? read.value ?? null : null }
}

export function useHelloStatus() {
  return settled(useQuery(reads.helloStatus(), ['vault']).read)
}

export function useDriveKey() {
  return settled(useQuery(reads.vaultDriveKey(), ['vault']).read)
}

/**
 * Holds one drive key record: a record that asks and is neither the held one
 * nor the one moved past becomes the held one. `moved` reads the drive key
 * again (the callback runs when no key waits any more); `drop` forgets both.
 */
export function useDriveKeyPrompt(record, asks) {
  const [held, setHeld] = useState(null)
  const [movedPast, setMovedPast] = useState(null)
  const takes = !!(asks && record && record.keyId !== held?.keyId && record.keyId !== movedPast)
  const shown = takes ? record : held
  useEffect(() => { if (takes) setHeld(record) }, [takes, record])

  const moved = useCallback((then) => {
    const past = shown?.keyId ?? null
    vaultDriveKey().then((answer) => {
      setMovedPast(past)
      setHeld(answer ?? null)
      if (answer == null) then?.()
    }, () => {})
  }, [shown])

  const drop = useCallback(() => {
    setHeld(null)
    setMovedPast(null)
  }, [])

  return { held: shown, moved, drop }
}
