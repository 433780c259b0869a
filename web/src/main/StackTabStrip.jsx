// The stack tab strip: one tab per open stack and smart stack, roving focus
// and tab keys, Ctrl+Tab and Ctrl+1..9 on the window, dragging to reorder,
// the native stack menu, the archive (or remove) question and the New stack
// popover.
import { Funnel, Plus, X } from 'lucide-react'
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { stackMenu } from '../shell/commands.js'
import { onStackMenu } from '../shell/events.js'
import { overlayHost } from '../ui/host.js'
import { ArchiveQuestion } from './ArchiveQuestion.jsx'
import { NewStackPopover, newStackPlace } from './NewStackPopover.jsx'
import {
  DRAG_THRESHOLD, STACK_PANEL_ID, conflictLabel, conflictTitle, dragOrder, focusKeyTarget, scrollToShow, stackTabId, windowKeyTarget,
} from './tab_logic.js'

const HELP_ID = 'stack-tabs-help'

export function StackTabStrip({ stacks, currentId, onSelect, onArchive, onReorder, onCreate, smartIds, onNewSmart, conflicts = {} }) {
  const strip = useRef(null)
  const addButton = useRef(null)
  const [focusedId, setFocusedId] = useState(null)
  const [preview, setPreview] = useState(null) // order shown while dragging
  const drag = useRef(null)
  const swallowClick = useRef(false)
  const wheeling = useRef(0)
  const [popover, setPopover] = useState(null)
  const [question, setQuestion] = useState(null) // {id, name, smart, fromStrip}
  const focusAfter = useRef(null)
  const isSmart = (id) => smartIds?.has(id) ?? false

  const order = preview ?? stacks.map((s) => s.id)
  const byId = new Map(stacks.map((s) => [s.id, s]))
  const tabs = order.map((id) => byId.get(id)).filter(Boolean)
  const rovingId = (focusedId && byId.has(focusedId) ? focusedId : null) ?? (byId.has(currentId) ? currentId : tabs[0]?.id)

  const focusTab = (id) => document.getElementById(stackTabId(id))?.focus()

  // Tabs asked to take focus once they exist (after a creation, an archive).
  useEffect(() => {
    const want = focusAfter.current
    if (want && byId.has(want)) {
      focusAfter.current = null
      focusTab(want)
    }
  })

  // Keep the open tab in view.
  const showOpen = useCallback(() => {
    const el = strip.current
    const tab = currentId ? document.getElementById(stackTabId(currentId)) : null
    if (!el || !tab || drag.current?.dragging || wheeling.current > 0) return
    const margin = parseFloat(getComputedStyle(el).scrollPaddingLeft) || 0
    el.scrollLeft = scrollToShow({ left: tab.offsetLeft, right: tab.offsetLeft + tab.offsetWidth, scroll: el.scrollLeft, width: el.clientWidth, margin })
  }, [currentId])
  useLayoutEffect(() => { showOpen() }, [showOpen])
  useEffect(() => {
    document.fonts?.ready?.then(showOpen)
    if (typeof ResizeObserver === 'undefined' || !strip.current) return undefined
    const observer = new ResizeObserver(() => showOpen())
    observer.observe(strip.current)
    return () => observer.disconnect()
  }, [showOpen])

  const ask = useCallback((id, fromStrip) => {
    const tab = byId.get(id)
    if (!tab) return
    setQuestion({ id, name: tab.name, smart: isSmart(id), fromStrip })
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stacks, smartIds])

  // The native menu's archive choice asks the same question. Listened to
  // once, with the newest `ask`: the stack list changes with every switch of
  // stack, and each new listener costs the shell a call.
  const latestAsk = useRef(ask)
  latestAsk.current = ask
  useEffect(() => {
    let unlisten = null
    let live = true
    onStackMenu((payload) => {
      if (payload?.action === 'archive' && payload.stackId) latestAsk.current(payload.stackId, false)
    }).then((u) => { if (live) unlisten = u; else u().catch(() => {}) }, () => {})
    return () => { live = false; unlisten?.().catch(() => {}) }
  }, [])

  // Window keys: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+1..9, Escape during a drag.
  useEffect(() => {
    const onKey = (event) => {
      if (event.key === 'Escape' && drag.current?.dragging) {
        event.preventDefault()
        cancelDrag()
        return
      }
      const ids = stacks.map((s) => s.id)
      const target = windowKeyTarget(event, ids.indexOf(currentId), ids.length)
      if (target === null) return
      event.preventDefault()
      const id = ids[target]
      const inStrip = strip.current?.contains(document.activeElement)
      onSelect(id)
      if (inStrip) focusAfter.current = id
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  })

  const openMenu = (tab, x, y) => {
    if (isSmart(tab.id)) return
    const ratio = window.devicePixelRatio || 1
    stackMenu({ stackId: tab.id, x: Math.round(x * ratio), y: Math.round(y * ratio), claude: !!tab.claude }).catch(() => {})
  }

  const onTabKey = (event, tab) => {
    const at = tabs.findIndex((t) => t.id === tab.id)
    const to = focusKeyTarget(event.key, at, tabs.length)
    if (to !== null) {
      event.preventDefault()
      focusTab(tabs[to].id)
      return
    }
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault()
      if (!event.repeat) onSelect(tab.id)
    } else if (event.key === 'Delete') {
      event.preventDefault()
      if (!event.repeat) ask(tab.id, true)
    } else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault()
      const box = event.currentTarget.getBoundingClientRect()
      openMenu(tab, box.left + box.width / 2 + window.screenX, box.bottom + window.screenY)
    }
  }

  // Dragging a tab to a new place.
  const middles = () => Object.fromEntries(tabs.map((t) => {
    const el = document.getElementById(stackTabId(t.id))
    const box = el?.getBoundingClientRect()
    return [t.id, box ? box.left + box.width / 2 : 0]
  }))
  const showPlace = (d) => setPreview(dragOrder(d.order, d.id, d.lastX, middles()))
  const cancelDrag = () => {
    drag.current = null
    setPreview(null)
  }
  const onPointerDown = (event, tab) => {
    if (!event.isPrimary || event.button !== 0 || isSmart(tab.id)) return
    drag.current = { pointer: event.pointerId, id: tab.id, startX: event.clientX, lastX: event.clientX, dragging: false, order: stacks.map((s) => s.id) }
  }
  const onPointerMove = (event) => {
    const d = drag.current
    if (!d || d.pointer !== event.pointerId) return
    d.lastX = event.clientX
    if (!d.dragging) {
      if (Math.abs(event.clientX - d.startX) <= DRAG_THRESHOLD || stacks.length < 2) return
      d.dragging = true
      strip.current?.setPointerCapture?.(event.pointerId)
    }
    showPlace(d)
  }
  // The strip scrolling under a still pointer (the wheel, or the browser's
  // auto-scroll) moves the tabs past it: the place follows.
  const onScroll = () => {
    const d = drag.current
    if (d?.dragging) showPlace(d)
  }
  const endDrag = (event, cancelled) => {
    const d = drag.current
    if (!d || d.pointer !== event.pointerId) return
    drag.current = null
    if (!d.dragging) return
    swallowClick.current = true
    const next = dragOrder(d.order, d.id, d.lastX, middles())
    setPreview(null)
    if (!cancelled && next.join(' ') !== d.order.join(' ')) onReorder(next)
  }

  // The click that ends a drag lands on the strip (which holds the pointer)
  // or on whatever is under the pointer; it is caught here, before any tab
  // sees it. A drag released where no click follows leaves the mark for the
  // next press to clear, so the next click always counts.
  const swallowDragClick = (event) => {
    if (!swallowClick.current) return
    swallowClick.current = false
    event.stopPropagation()
    event.preventDefault()
  }

  const onWheel = (event) => {
    const el = strip.current
    if (!el || el.scrollWidth <= el.clientWidth || event.deltaY === 0) return
    el.scrollLeft += event.deltaY
    wheeling.current++
    requestAnimationFrame(() => requestAnimationFrame(() => { wheeling.current-- }))
  }

  const confirm = () => {
    const q = question
    setQuestion(null)
    onArchive(q.id)
    if (q.fromStrip) {
      const next = q.id === currentId ? tabs.find((t) => t.id !== q.id)?.id : currentId
      if (next) focusAfter.current = next
    }
  }
  const cancelQuestion = () => {
    const q = question
    setQuestion(null)
    // Asked from the tab itself or from its native menu: either way the tab takes the focus back.
    if (q) setTimeout(() => focusTab(q.id), 0)
  }

  const openPopover = () => {
    if (popover) { setPopover(null); return }
    const host = overlayHost()
    setPopover({ ...newStackPlace(addButton.current, host), host })
  }
  const create = async (name) => {
    const outcome = await onCreate(name)
    if (outcome?.code) return outcome
    setPopover(null)
    if (outcome?.id) focusAfter.current = outcome.id
    return null
  }

  return (
    <div className="tabs">
      <span id={HELP_ID} className="sr-only">Enter opens the stack. Delete archives a stack or removes a smart stack view.</span>
      <div
        ref={strip} role="tablist" aria-label="Stacks" className={`tab-strip${preview ? ' cursor-grabbing' : ''}`}
        onPointerMove={onPointerMove} onPointerUp={(e) => endDrag(e, false)} onPointerCancel={(e) => { if (drag.current) { drag.current = null; setPreview(null) } }}
        onLostPointerCapture={(e) => endDrag(e, false)} onWheel={onWheel} onScroll={onScroll}
        onPointerDownCapture={() => { swallowClick.current = false }} onClickCapture={swallowDragClick}
        onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget)) setFocusedId(null) }}
      >
        {tabs.map((tab) => {
          const active = tab.id === currentId
          const smart = isSmart(tab.id)
          const count = conflicts[tab.id] ?? 0
          return (
            <div
              key={tab.id} id={stackTabId(tab.id)} role="tab" aria-selected={active}
              aria-controls={active ? STACK_PANEL_ID : undefined} aria-describedby={HELP_ID}
              aria-label={count > 0 ? conflictLabel(tab.name, count) : undefined}
              title={tab.name} tabIndex={tab.id === rovingId ? 0 : -1}
              className={`tab${active ? ' is-active' : ''}`}
              style={tab.color ? { '--tab-color': `var(--c-${tab.color})` } : undefined}
              onFocus={(e) => {
                setFocusedId(tab.id)
                if (e.currentTarget.matches(':focus-visible')) e.currentTarget.scrollIntoView?.({ block: 'nearest', inline: 'nearest' })
              }}
              onKeyDown={(e) => onTabKey(e, tab)}
              onPointerDown={(e) => onPointerDown(e, tab)}
              onMouseDown={(e) => { if (e.button === 1) e.preventDefault() }}
              onAuxClick={(e) => { if (e.button === 1) { e.preventDefault(); ask(tab.id, true) } }}
              onContextMenu={(e) => { e.preventDefault(); openMenu(tab, e.screenX, e.screenY) }}
              onClick={() => onSelect(tab.id)}
            >
              {smart ? <Funnel className="icon icon-xs" aria-hidden="true" /> : <span className="tab-swatch" aria-hidden="true" />}
              <span className="tab-label" title={tab.name}>{tab.name}</span>
              {count > 0 && <span className="tab-conflict" title={conflictTitle(count)}>{count}</span>}
              <span
                className="tab-close" aria-hidden="true" title={smart ? `Remove smart stack ${tab.name}` : `Archive ${tab.name}`}
                onPointerDown={(e) => e.stopPropagation()}
                onClick={(e) => {
                  e.stopPropagation()
                  if (e.nativeEvent.pointerType === 'touch' && !active) onSelect(tab.id)
                  else ask(tab.id, true)
                }}
              ><X className="icon icon-xs" /></span>
            </div>
          )
        })}
      </div>
      <button
        ref={addButton} type="button" className="tab-add" aria-label="New stack" title="New stack"
        aria-haspopup="dialog" aria-expanded={!!popover} onClick={openPopover}
      ><Plus className="icon" aria-hidden="true" /></button>
      {onNewSmart && (
        <button type="button" className="tab-add" aria-label="New smart stack" title="New smart stack" onClick={onNewSmart}>
          <Funnel className="icon icon-sm" aria-hidden="true" />
        </button>
      )}
      {popover && (
        <NewStackPopover
          left={popover.left} top={popover.top} anchor={addButton.current} host={popover.host}
          onCancel={() => { setPopover(null); addButton.current?.focus() }}
          onDismiss={() => setPopover(null)} onCreate={create}
        />
      )}
      {question && <ArchiveQuestion name={question.name} smart={question.smart} onConfirm={confirm} onCancel={cancelQuestion} />}
    </div>
  )
}
