// What the import screen reads from the rest of the program: the Vault's
// state (sealing needs it open) and every stack, archived ones included, for
// the files' stack choices and the report.
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

export function useImportReads() {
  const vaultQ = useQuery(reads.vaultStatus(), ['vault'], ['vault-locked', 'vault-unlocked'])
  const stacksQ = useQuery(reads.stackList({ includeArchived: true }), ['stacks'])
  const vaultState = vaultQ.read.status === 'ready' ? vaultQ.read.value?.state ?? null : null
  const allStacks = stacksQ.read.status === 'ready' ? stacksQ.read.value : []
  return {
    vaultState,
    vaultOpen: vaultState === 'unlocked',
    allStacks,
    openStacks: allStacks.filter((s) => s.archivedAt == null),
  }
}
