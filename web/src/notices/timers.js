// Countdowns and refreshing clocks that sleep while the page is hidden (the
// window in the tray) and catch up with one call when it shows again.
import { useEffect, useRef, useState } from 'react'
import { dayNumber } from '../format/dates.js'

/** Seconds left, up to the next whole second, as m:ss; never below 0:00. */
export function formatCountdown(ms) {
  const seconds = Math.max(0, Math.ceil(ms / 1000))
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`
}

/** Milliseconds from now until a stamp, never below 0; null when unreadable. */
export function msUntil(stamp, now = Date.now()) {
  const at = Date.parse(stamp)
  if (Number.isNaN(at)) return null
  return Math.max(0, at - now)
}

/** Calls `callback` now and every `period` ms while enabled and the page is visible. */
export function useVisibleInterval(enabled, callback, period = 1000) {
  const latest = useRef(callback)
  latest.current = callback
  useEffect(() => {
    if (!enabled) return undefined
    let timer = null
    const start = () => {
      clearInterval(timer)
      timer = document.visibilityState === 'hidden' ? null : setInterval(() => latest.current(), period)
    }
    const onVisibility = () => { latest.current(); start() }
    latest.current()
    start()
    document.addEventListener('visibilitychange', onVisibility)
    return () => {
      clearInterval(timer)
      document.removeEventListener('visibilitychange', onVisibility)
    }
  }, [enabled, period])
}

/** Milliseconds left until `deadline`, refreshed every second; null without one. */
export function useCountdown(deadline) {
  const [left, setLeft] = useState({ deadline: null, ms: null })
  useVisibleInterval(deadline != null, () => setLeft({ deadline, ms: msUntil(deadline) }), 1000)
  return deadline != null && left.deadline === deadline ? left.ms : null
}

/** The current time, refreshed every minute while enabled; null while off. */
export function useMinuteClock(enabled) {
  const [now, setNow] = useState(null)
  useVisibleInterval(enabled, () => setNow(new Date()), 60000)
  return enabled ? now : null
}

// A midnight timer may fire a little early by the clock: it is set this much late.
const PAST_MIDNIGHT_MS = 50

/**
 * The current time for texts that name days ("Today", "Yesterday", the day
 * headings, due days): taken again by a timer at the next local midnight,
 * and whenever the window gets focus or shows again. A timer does not count
 * the time the system sleeps, so after a wake it would be late: each of those
 * takes the time again and sets the timer anew from the clock. The value
 * changes only when the day does.
 */
export function useDayClock() {
  const [now, setNow] = useState(() => new Date())
  useEffect(() => {
    let timer = null
    const arm = () => {
      clearTimeout(timer)
      const at = new Date()
      const midnight = new Date(at.getFullYear(), at.getMonth(), at.getDate() + 1)
      timer = setTimeout(refresh, midnight - at + PAST_MIDNIGHT_MS)
    }
    function refresh() {
      const at = new Date()
      setNow((prev) => (dayNumber(prev) === dayNumber(at) ? prev : at))
      arm()
    }
    const onVisibility = () => { if (document.visibilityState !== 'hidden') refresh() }
    arm()
    window.addEventListener('focus', refresh)
    document.addEventListener('visibilitychange', onVisibility)
    return () => {
      clearTimeout(timer)
      window.removeEventListener('focus', refresh)
      document.removeEventListener('visibilitychange', onVisibility)
    }
  }, [])
  return now
}
