// The stream's own notice: a problem banner, or a done notice with Undo and
// Open Archive / Open Trash, dismissed by the notice timer unless it stays.
import { TriangleAlert } from 'lucide-react'
import { noticeDurations, useNoticeTimer } from '../notices/NoticeLine.jsx'

export function StreamNoticeView({ notice, noticeTime, onDismiss, onOpen }) {
  const timed = notice && notice.tone === 'done' && !notice.fades && !notice.stays ? notice : null
  const { ref, handlers } = useNoticeTimer(timed, noticeDurations[noticeTime] ?? null, onDismiss)
  if (!notice) return null
  if (notice.tone === 'problem') {
    return (
      <div className="banner" role="alert">
        <TriangleAlert className="icon icon-sm banner-icon" aria-hidden="true" />
        <span>{notice.text}</span>
        <button type="button" className="btn" onClick={onDismiss}>Dismiss</button>
      </div>
    )
  }
  return (
    <div className="notice" role="alert" ref={ref} {...handlers}>
      <span>{notice.text}</span>
      <div className="notice-actions">
        {notice.undo && <button type="button" className="btn" onClick={() => notice.undo()}>Undo</button>}
        {notice.opens && onOpen && (
          <button type="button" className="btn" onClick={() => onOpen(notice)}>
            {notice.opens === 'trash' ? 'Open Trash' : 'Open Archive'}
          </button>
        )}
        <button type="button" className="btn" onClick={onDismiss}>Dismiss</button>
      </div>
    </div>
  )
}
