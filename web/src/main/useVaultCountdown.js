// The Vault as the title and status bars show it: its status, kept fresh
// on its own lock and unlock events too; the time left until it locks
// itself (the status is read again when that runs out); and locking it.
import { useEffect } from 'react'
import { useCountdown } from '../notices/timers.js'
import { reads, vaultLock } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { problem } from './useNotice.js'

export function useVaultCountdown(say) {
  const vaultQ = useQuery(reads.vaultStatus(), ['vault'], ['vault-locked', 'vault-unlocked'])
  const vault = vaultQ.read.status === 'ready' ? vaultQ.read.value : null

  const deadline = vault?.state === 'unlocked' ? vault.expiresAt : null
  const vaultLeft = useCountdown(deadline)
  const refetchVault = vaultQ.refetch
  useEffect(() => { if (deadline && vaultLeft === 0) refetchVault() }, [deadline, vaultLeft, refetchVault])

  const lockVault = async () => {
    try {
      await vaultLock()
    } catch (error) {
      say(problem("Couldn't lock the Vault.", error))
    }
  }
  return { vault, vaultLeft, lockVault, vaultRead: vaultQ.read }
}
