// The settings screen: whether it is open, at which section (and the list,
// tag or stack that section starts at), and how many times it was asked for. Opening it first ends the open edit;
// closing it hands focus back to the settings button; hiding it (to show a
// note) leaves focus alone. The stage stays mounted behind it, hidden.
// While it shows, an unchecked theme's sheet keeps only its colours
// (setSettingsShowing), so the screen is laid out as the page lays it out.
import { useCallback, useEffect, useState } from 'react'
import { setSettingsShowing } from '../shell/appearance.js'

export function useSettingsScreen(guard) {
  const [settings, setSettings] = useState({ open: false, at: null, list: null, tag: null, stackId: null, asked: 0 })

  useEffect(() => {
    setSettingsShowing(settings.open)
    return () => setSettingsShowing(false)
  }, [settings.open])

  const openSettings = useCallback(async (at, { list = null, tag = null, stackId = null } = {}) => {
    if (!(await guard({ end: true }))) return false
    setSettings((s) => ({ open: true, at, list, tag, stackId, asked: s.asked + 1 }))
    return true
  }, [guard])
  const closeSettings = useCallback(() => {
    setSettings((s) => ({ ...s, open: false }))
    setTimeout(() => document.getElementById('settings-button')?.focus(), 0)
  }, [])
  const hideSettings = useCallback(() => setSettings((s) => (s.open ? { ...s, open: false } : s)), [])
  const openRemoved = useCallback((list) => openSettings('archivetrash', { list }), [openSettings])
  const openTags = useCallback((tag) => openSettings('tags', { tag: tag ?? null }), [openSettings])
  const openExport = useCallback((stackId) => openSettings('importexport', { stackId }), [openSettings])

  return { settings, openSettings, closeSettings, hideSettings, openRemoved, openTags, openExport }
}
