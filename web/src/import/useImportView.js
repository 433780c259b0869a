// Which file of the import shows and what is open on it: the current file,
// the paragraph whose secret is shown, a split being placed, each file's
// filter, a stack pick that differs from the file's earlier stack, and the
// stack picker. `currentKey` and `splitting` are mirrored for the calls
// that run after a render.
import { useCallback, useRef, useState } from 'react'

export function useImportView(entries) {
  const [currentKey, setCurrentKey] = useState(null)
  const [shown, setShown] = useState(null)
  const [splitting, setSplitting] = useState(null)
  const [filters, setFilters] = useState({})
  const [other, setOther] = useState(null)
  const [picker, setPicker] = useState(null)

  const current = entries.find((e) => e.preview.key === currentKey) ?? entries[0] ?? null
  const currentKeyRef = useRef(null)
  currentKeyRef.current = current?.preview.key ?? null
  const splitRef = useRef(null)
  splitRef.current = splitting

  const chooseFile = useCallback((key) => {
    setCurrentKey(key)
    setSplitting(null)
    setShown(null)
    setOther(null)
  }, [])
  const setFilter = useCallback((key, id) => setFilters((f) => ({ ...f, [key]: id })), [])

  return {
    current, currentKeyRef, setCurrentKey, chooseFile, shown, setShown, splitting, setSplitting, splitRef,
    filters, setFilter, other, setOther, picker, setPicker,
  }
}
