// A notice about things that left a list (notes archived or trashed, a stack
// archived) goes once one of them is listed again, put back from somewhere
// else: its Undo would have nothing left to do. The notice is taken away only
// after its things were seen gone, so one raised before the list caught up
// with the change stays.
import { useEffect, useRef } from 'react'

/** `notice.left`: the ids that left; `listed`: what is listed now (each with an `id`); `dismiss(notice)`. */
export function useLapsingNotice(notice, listed, dismiss) {
  const goneFor = useRef(null) // the notice whose things were seen gone
  useEffect(() => {
    if (!notice?.left) return
    const left = new Set(notice.left)
    const back = (listed ?? []).some((item) => left.has(item.id))
    if (!back) goneFor.current = notice
    else if (goneFor.current === notice) dismiss(notice)
  }, [listed, notice, dismiss])
}
