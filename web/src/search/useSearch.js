// useSearch: the search as the user types. Each change of the text waits
// 200 ms, then asks `search` and, while the Vault is unlocked,
// `search_vault`; only the latest ask's answers count, and a "vault-locked"
// event drops the Vault's answer at once.
import { useEffect, useRef, useState } from 'react'
import { search, searchVault } from '../shell/commands.js'
import { onDataChanged, onVaultLocked } from '../shell/events.js'
import { areaBundles } from '../shell/areas.js'
import { mergeHits } from './search_text.js'

export const SEARCH_DELAY_MS = 200
export const SEARCH_LIMIT = 50
const LOCK_UNFOLLOWED = 'Search couldn’t follow the Vault’s lock, so it left the sealed notes alone. Close search and open it again.'
const QUIET_VAULT_CODES = ['vault_locked', 'vault_not_set_up']

export function useSearch(text, unlocked) {
  const query = text.trim()
  const [plain, setPlain] = useState(null)
  const [vault, setVault] = useState(null)
  const [refresh, setRefresh] = useState(0)
  const ask = useRef(0)
  const locks = useRef(0)
  const lockFollowed = useRef(true)

  useEffect(() => {
    const unlisteners = []
    let live = true
    const keep = (u) => { if (live) unlisteners.push(u); else u().catch(() => {}) }
    onVaultLocked(() => { locks.current++; setVault('locked') }).then(keep, () => { lockFollowed.current = false })
    onDataChanged((p) => { if (areaBundles.searchResults.includes(p?.area)) setRefresh((r) => r + 1) }).then(keep, () => {})
    return () => { live = false; for (const u of unlisteners) u().catch(() => {}) }
  }, [])

  useEffect(() => {
    const ticket = ++ask.current
    if (query === '') return undefined
    const timer = setTimeout(() => {
      const latest = () => ticket === ask.current
      search({ query: { text: query, limit: SEARCH_LIMIT } }).then(
        (answer) => { if (latest()) setPlain({ query, hits: answer.hits ?? [], unknownTags: answer.unknownTags ?? [] }) },
        (error) => { if (latest()) setPlain({ query, error }) },
      )
      if (!unlocked) return
      if (!lockFollowed.current) {
        setVault({ query, error: { code: 'internal', message: LOCK_UNFOLLOWED, path: null } })
        return
      }
      const lockAt = locks.current
      const counts = () => latest() && locks.current === lockAt
      searchVault({ query: { text: query, limit: SEARCH_LIMIT } }).then(
        (hits) => { if (counts()) setVault({ query, hits: hits ?? [], unknownTags: [] }) },
        (error) => {
          if (!counts()) return
          setVault(QUIET_VAULT_CODES.includes(error.code) ? { query, hits: [], unknownTags: [] } : { query, error })
        },
      )
    }, SEARCH_DELAY_MS)
    return () => { clearTimeout(timer); ask.current++ }
  }, [query, unlocked, refresh])

  const plainNow = query === '' ? null : plain
  const vaultNow = unlocked && vault !== 'locked' && vault && plainNow && vault.query === plainNow.query ? vault : null
  return {
    query,
    hits: plainNow?.hits ? mergeHits(plainNow.hits, vaultNow?.hits ?? []) : [],
    unknownTags: plainNow?.unknownTags ?? [],
    pending: query !== '' && plainNow?.query !== query,
    vaultPending: !!(unlocked && plainNow && vault !== 'locked' && vault?.query !== plainNow.query),
    error: plainNow?.error ?? null,
    vaultError: vaultNow?.error ?? null,
  }
}
