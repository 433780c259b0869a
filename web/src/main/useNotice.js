// The window's one notice (the line above the stream) and the shape of the
// problem notices its parts say.
import { useCallback, useState } from 'react'

/** A problem notice: the sentence, then the error's own message. */
export const problem = (sentence, error) => ({ kind: 'problem', text: `${sentence} ${error?.message ?? ''}`.trim() })

/** {notice, say, dismiss}: `say(notice)` shows a notice, `say(null)` takes it away; `dismiss(n)` takes `n` away if it still shows. */
export function useNotice() {
  const [notice, setNotice] = useState(null)
  const say = useCallback((n) => setNotice(n), [])
  const dismiss = useCallback((gone) => setNotice((n) => (n === gone ? null : n)), [])
  return { notice, say, dismiss }
}
