// The cards opened past their first lines ("show more"), by note id.
import { useCallback, useState } from 'react'

export function useExpandedCards() {
  const [expanded, setExpanded] = useState(() => new Set())
  const toggleExpanded = useCallback((id) => setExpanded((s) => { const n = new Set(s); if (n.has(id)) n.delete(id); else n.add(id); return n }), [])
  return { expanded, toggleExpanded }
}
