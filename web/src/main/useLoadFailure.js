// A failed read of the stacks or the settings: a store gone under the
// window sends the top level to check it again at once; any other failure
// is shown (as [what, error]) with a Retry that does the same.
import { useEffect, useState } from 'react'

export function useLoadFailure(stacksQ, generalQ, onStoreLost) {
  const [retrying, setRetrying] = useState(false)

  const storeGone = [stacksQ.read, generalQ.read].some((r) => r.status === 'failed' && r.error.code === 'no_store')
  useEffect(() => { if (storeGone) onStoreLost() }, [storeGone, onStoreLost])

  const loadFailure = stacksQ.read.status === 'failed' ? ['your stacks', stacksQ.read.error]
    : generalQ.read.status === 'failed' ? ['your settings', generalQ.read.error] : null
  const retry = () => { setRetrying(true); onStoreLost() }
  return { loadFailure, retrying, retry }
}
