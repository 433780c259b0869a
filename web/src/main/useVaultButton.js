// The title bar's Vault button when the Vault is not open: the setup or the
// unlock dialog, then the focus back on the button. The Vault dialogs'
// sentences for later become the window's notices.
import { useCallback, useEffect } from 'react'
import { askVault, dialogFor } from '../vault/vault_gate.jsx'
import { onVaultNotice } from '../vault/vault_notice.js'

export function useVaultButton(say) {
  useEffect(() => onVaultNotice((text) => say({ kind: 'said', text })), [say])
  return useCallback(async (state) => {
    await askVault(dialogFor(state))
    setTimeout(() => document.getElementById('vault-button')?.focus(), 0)
  }, [])
}
