// The stage's contents are not drawn again while Settings cover it: a hidden
// stream need not follow the window's every change, and opening Settings
// then draws Settings alone. Shown again, it takes the latest of everything.
import { memo } from 'react'

export const HeldWhileHidden = memo(function HeldWhileHidden({ children }) {
  return children
}, (_, next) => next.hidden)
