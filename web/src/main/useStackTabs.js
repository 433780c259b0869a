// The stack tabs: the open stacks (in a tab order still being saved, if
// any) and the smart stacks (one with a choice still being saved drawn with
// it), which of them is shown, and what the tabs do: choose, create,
// archive (with Undo) and reorder, and save a smart stack's choices. Of two
// quick switches or reorders only the newest lands its answer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import {
  setGeneralSettings, smartStackRemove, smartStackSave, stackArchive, stackCreate, stackReorder, stackUnarchive,
} from '../shell/commands.js'
import { stackTabId } from './tab_logic.js'
import { problem } from './useNotice.js'

// A smart stack drawn as a tab.
const smartTab = (s, i) => ({
  id: s.id, name: s.name, color: null, sort: i, theme: null, view: s.view ?? 'stream', sync: 'off', period: s.period ?? 'anytime',
  filters: { filter: s.filter ?? 'all', sort: s.sort ?? 'newest', tag: s.tag ?? null }, claude: false, archivedAt: null,
})

function useLatestCall() {
  const n = useRef(0)
  return () => {
    const mine = ++n.current
    return () => mine === n.current
  }
}

/**
 * `guard` settles the open edit before the shown stream goes; `clearReveal`
 * drops a reveal asked for in the stream being left.
 */
export function useStackTabs({ stacksQ, smartQ, generalQ, stacks, smartList, general, guard, say, clearReveal }) {
  const [switching, setSwitching] = useState(null)
  const [smartId, setSmartId] = useState(null)
  const [smartShown, setSmartShown] = useState(null) // a smart stack being saved
  const [order, setOrder] = useState(null) // a tab order being saved
  const focusTabOnReturn = useRef(null)
  const latestSwitch = useLatestCall()
  // Each switch is saved after the one before it is: the back end may answer
  // two calls in either order, and the stack stored last must be the one
  // chosen last.
  const switchSaves = useRef(Promise.resolve())
  const latestReorder = useLatestCall()

  const orderedStacks = useMemo(() => {
    if (!stacks) return null
    if (!order) return stacks
    const byId = new Map(stacks.map((s) => [s.id, s]))
    return order.map((id) => byId.get(id)).filter(Boolean)
  }, [stacks, order])
  const smartTabs = useMemo(() => smartList.map((s, i) => (smartShown?.id === s.id ? smartTab(smartShown, i) : smartTab(s, i))), [smartList, smartShown])
  const smartIds = useMemo(() => new Set(smartTabs.map((s) => s.id)), [smartTabs])

  const storedCurrent = general?.currentStack ?? null
  const current = useMemo(() => {
    if (!orderedStacks) return null
    const byId = (id) => orderedStacks.find((s) => s.id === id) ?? null
    return byId(switching) ?? byId(storedCurrent) ?? orderedStacks[0] ?? null
  }, [orderedStacks, switching, storedCurrent])
  const smart = smartId ? smartTabs.find((s) => s.id === smartId) ?? null : null

  const choose = useCallback(async (id) => {
    if (smartIds.has(id)) {
      if (!(await guard())) return false
      clearReveal()
      setSmartId(id)
      return true
    }
    if (smartId) {
      if (!(await guard())) return false
      setSmartId(null)
    }
    clearReveal()
    if (id === storedCurrent && switching === null) return true
    if (id !== current?.id && !(await guard())) return false
    const stack = orderedStacks?.find((s) => s.id === id)
    setSwitching(id)
    const latest = latestSwitch()
    try {
      const save = switchSaves.current.then(() => setGeneralSettings({ patch: { currentStack: { op: 'set', value: id } } }))
      switchSaves.current = save.catch(() => {})
      const saved = await save
      if (!latest()) return true
      generalQ.replace(saved.settings)
      setSwitching(null)
      return true
    } catch (error) {
      if (!latest()) return false
      setSwitching(null)
      say(problem(`Couldn't open ${stack?.name ?? 'that stack'}.`, error))
      return false
    }
  }, [smartIds, smartId, guard, clearReveal, storedCurrent, switching, current, orderedStacks, latestSwitch, generalQ, say])

  // A smart stack's filters and view are saved with the smart stack, shown
  // meanwhile. Saves go one after another, so the one stored last is the
  // one chosen last, and only its answer replaces the list.
  const smartSaves = useRef(Promise.resolve())
  const latestSmartSave = useLatestCall()
  const saveSmart = useCallback(async (next) => {
    const input = { name: smart.name, filter: next.filters?.filter ?? smart.filters.filter, period: smart.period ?? 'anytime', sort: next.filters?.sort ?? smart.filters.sort, tag: next.filters?.tag ?? smart.filters.tag, view: next.view ?? smart.view }
    setSmartShown({ ...smart, ...input })
    const latest = latestSmartSave()
    const save = smartSaves.current.then(() => smartStackSave({ id: smart.id, input }))
    smartSaves.current = save.catch(() => {})
    try {
      const saved = await save
      if (!latest()) return true
      smartQ.replace(smartList.map((s) => (s.id === saved.id ? saved : s)))
      setSmartShown(null)
      return true
    } catch (error) {
      if (!latest()) return false
      setSmartShown(null)
      smartQ.refetch()
      say(problem('Couldn’t save the smart stack.', error))
      return false
    }
  }, [smart, smartList, smartQ, latestSmartSave, say])

  const create = useCallback(async (name) => {
    try {
      const stack = await stackCreate({ new: { name, color: null, theme: null } })
      stacksQ.replace([...(stacks ?? []), stack])
      choose(stack.id)
      return stack
    } catch (error) {
      return error
    }
  }, [stacks, stacksQ, choose])

  // `notify` shows the outcome: the window's notice line, or the Settings
  // page's own when archiving from there.
  const unarchive = useCallback(async (id, name, notify = say) => {
    try {
      await stackUnarchive({ id })
    } catch (error) {
      notify(problem(`Couldn’t bring back ${name || 'that stack'}.`, error))
    }
  }, [say])

  const archive = useCallback(async (id, notify = say) => {
    if (smartIds.has(id)) {
      if (!(await guard())) return
      try {
        await smartStackRemove({ id })
        if (smartId === id) setSmartId(null)
        smartQ.refetch()
      } catch (error) {
        notify(problem('Couldn’t remove that smart stack.', error))
      }
      return
    }
    const stack = orderedStacks?.find((s) => s.id === id)
    const name = stack?.name || 'That stack'
    if ((orderedStacks?.length ?? 0) <= 1) {
      notify({ kind: 'problem', text: `${name} is your only open stack, so it stays. Make another one first.` })
      return
    }
    if (id === current?.id && !(await guard({ end: true }))) return
    try {
      await stackArchive({ id })
      notify({
        kind: 'archived', text: `Archived ${name}.`, left: [id],
        undo: () => {
          notify(null)
          focusTabOnReturn.current = id
          return unarchive(id, name, notify)
        },
      })
    } catch (error) {
      notify(problem(`Couldn’t archive ${name}.`, error))
    }
  }, [smartIds, smartId, smartQ, orderedStacks, current, guard, say, unarchive])

  // A stack brought back by Undo gets the focus on its tab.
  useEffect(() => {
    const id = focusTabOnReturn.current
    if (id && stacks?.some((s) => s.id === id)) {
      focusTabOnReturn.current = null
      document.getElementById(stackTabId(id))?.focus()
    }
  }, [stacks])

  const reorder = useCallback(async (ids) => {
    const known = new Set((stacks ?? []).map((s) => s.id))
    const next = ids.filter((id) => known.has(id))
    setOrder(next)
    const latest = latestReorder()
    try {
      await stackReorder({ ids: next })
      if (!latest()) return
      const byId = new Map(stacks.map((s) => [s.id, s]))
      stacksQ.replace(next.map((id) => byId.get(id)).filter(Boolean))
      setOrder(null)
    } catch (error) {
      if (!latest()) return
      setOrder(null)
      say(problem('Couldn’t move that tab.', error))
    }
  }, [stacks, stacksQ, latestReorder, say])

  const shownId = smart?.id ?? current?.id ?? null
  return { orderedStacks, smartTabs, smartIds, current, smart, shownId, choose, saveSmart, create, archive, unarchive, reorder }
}
