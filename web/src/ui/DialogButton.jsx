// A plain button of a dialog. While the dialog is busy it is marked
// aria-disabled and a press does nothing: it stays focusable, so the focus
// does not fall out of the dialog, but a Cancel cannot close a dialog whose
// command is still running and whose answer it would then never show.
export function DialogButton({ busy = false, onClick, className = 'btn', ...rest }) {
  return (
    <button type="button" className={className} aria-disabled={busy || undefined}
      onClick={(event) => { if (!busy) onClick?.(event) }} {...rest} />
  )
}
