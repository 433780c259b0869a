// The toolbar's popovers: a panel placed under its control inside the
// window, the menu of check and radio items, the colour dots and the link
// form. Each carries "data-formatting" so that the editor stays current
// while focus is inside.
import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { createPortal } from 'react-dom'
import { fitVertically } from '../ui/AnchoredPopover.jsx'
import { linkFromInput } from '../editor/links.js'
import { stepAmong } from './tool_keys.js'

export const LINK_PROBLEM = 'That\'s not a web or email address. A link starts with http://, https:// or mailto:.'

// A mouse press on a popover item keeps the editor's selection.
export const keepSelection = (event) => event.preventDefault()

/**
 * The shell of every toolbar popover: placed at `open` ({host, anchor, left,
 * top}), flipped above the anchor when it would not fit below, portalled into
 * the window. Escape and a mouse press outside it and its anchor close it.
 */
export function ToolbarPopover({ open, width, minWidth, as: Tag = 'div', className = 'popover', onClose, onKeyDown, children, ...rest }) {
  const ref = useRef(null)
  const above = useRef(false)
  const closeRef = useRef(onClose)
  closeRef.current = onClose

  useLayoutEffect(() => {
    const element = ref.current
    if (!element || !open.anchor.isConnected) return
    const h = open.host.getBoundingClientRect()
    const a = open.anchor.getBoundingClientRect()
    const placed = fitVertically({
      anchorTop: a.top - h.top, anchorBottom: a.bottom - h.top, height: element.offsetHeight, hostHeight: h.height, wasAbove: above.current,
    })
    above.current = placed.above
    element.style.top = `${placed.top}px`
  })

  useEffect(() => {
    const onPress = (event) => {
      if (ref.current?.contains(event.target) || open.anchor.contains(event.target)) return
      closeRef.current({ refocus: false, outside: true })
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  const keyDown = (event) => {
    if (event.key === 'Escape') {
      event.preventDefault()
      event.stopPropagation()
      closeRef.current({ refocus: true })
      return
    }
    onKeyDown?.(event, ref.current)
  }
  const style = { left: `${open.left}px`, top: `${open.top}px`, width: width ? `${width}px` : undefined, minWidth: minWidth ? `${minWidth}px` : undefined }
  return createPortal(
    <Tag ref={ref} className={className} style={style} data-formatting="" onKeyDown={keyDown} {...rest}>
      {children}
    </Tag>,
    open.host,
  )
}

/** Arrow keys (wrapping), Home and End among the menu items of a container. */
export function moveAmongItems(event, container) {
  const target = stepAmong([...container.querySelectorAll('[role^="menuitem"]')], document.activeElement, event.key, 'ArrowDown', 'ArrowUp')
  if (!target) return false
  event.preventDefault()
  target.focus()
  return true
}

/** Focus to the checked radio item, else the first item. */
function focusFirstItem(container) {
  const target = container?.querySelector('[role="menuitemradio"][aria-checked="true"]')
    ?? container?.querySelector('[role^="menuitem"]')
  target?.focus()
  return target ?? null
}

/**
 * A menu of items: {key, label, role ("menuitem", "menuitemcheckbox",
 * "menuitemradio"), checked, disabled, icon, run} or {separator: true};
 * `head` is other content shown above the menu's items.
 */
export function MenuPopover({ open, label, width, minWidth, id, items, head = null, onClose }) {
  const listRef = useRef(null)
  const headRef = useRef(null)
  useEffect(() => { focusFirstItem(listRef.current) ?? headRef.current?.querySelector('select, input, button')?.focus() }, [])
  const keys = (event, container) => { moveAmongItems(event, container) }
  return (
    <ToolbarPopover open={open} width={width} minWidth={minWidth} onClose={onClose} onKeyDown={keys}>
      {head && <div ref={headRef}>{head}</div>}
      <div ref={listRef} role="menu" aria-label={label} id={id} className="tmenu">
        {items.map((item, i) => {
          if (item.separator) return <div key={`sep${i}`} role="separator" className="tmenu-sep" />
          const Icon = item.icon
          return (
            <button
              key={item.key} type="button" role={item.role ?? 'menuitem'} tabIndex={-1} className="tbtn text tmenu-item"
              aria-checked={item.role && item.role !== 'menuitem' ? !!item.checked : undefined}
              aria-disabled={item.disabled || undefined}
              onMouseDown={keepSelection}
              onClick={() => { if (!item.disabled) item.run() }}
            >
              {Icon && <Icon className="icon icon-sm" aria-hidden="true" />}
              <span className="tmenu-label">{item.label}</span>
            </button>
          )
        })}
      </div>
    </ToolbarPopover>
  )
}

/** A row of colour dots: "none" first, then each colour. */
export function ColorDotsPopover({ open, label, noneLabel, colors, cssVar, current, width, onChoose, onClose }) {
  const rowRef = useRef(null)
  useEffect(() => { rowRef.current?.querySelector('[aria-checked="true"]')?.focus() }, [])
  const keys = (event) => {
    const target = stepAmong([...rowRef.current.querySelectorAll('.dot')], document.activeElement, event.key, 'ArrowRight', 'ArrowLeft')
    if (!target) return
    event.preventDefault()
    target.focus()
  }
  const dot = (value, name) => (
    <button
      key={value ?? 'none'} type="button" role="menuitemradio" aria-checked={current === value} aria-label={name} title={name}
      tabIndex={current === value ? 0 : -1} className={value ? 'dot' : 'dot none'}
      style={value ? { '--dot': cssVar(value) } : undefined}
      onMouseDown={keepSelection} onClick={() => onChoose(value)}
    />
  )
  return (
    <ToolbarPopover open={open} width={width} onClose={onClose} onKeyDown={keys} aria-label={label} role="dialog">
      <div ref={rowRef} className="colordots" role="menu" aria-label={label}>
        {dot(null, noneLabel)}
        {colors.map((c) => dot(c.value, c.name))}
      </div>
    </ToolbarPopover>
  )
}

/** The link form: an address field with its problem, Remove link, Cancel and Apply. */
export function LinkPopover({ open, width, initial, hadLink, onApply, onRemove, onClose }) {
  const [text, setText] = useState(initial)
  const [problem, setProblem] = useState(false)
  const fieldRef = useRef(null)
  useEffect(() => { fieldRef.current?.focus(); fieldRef.current?.select() }, [])
  const submit = (event) => {
    event.preventDefault()
    const href = linkFromInput(text)
    if (!href) { setProblem(true); fieldRef.current?.focus(); return }
    onApply(href)
  }
  return (
    <ToolbarPopover open={open} width={width} as="form" role="dialog" aria-label="Link" onSubmit={submit} onClose={onClose}>
      <label className="popover-title" htmlFor="link-popover-address">Link address</label>
      <input
        ref={fieldRef} id="link-popover-address" className="field" type="text" autoComplete="off" spellCheck={false}
        placeholder="https://example.com" value={text} aria-invalid={problem || undefined}
        aria-describedby={problem ? 'link-popover-problem' : undefined}
        onChange={(e) => { setText(e.target.value); setProblem(false) }}
      />
      {problem && <p id="link-popover-problem" role="alert" className="field-problem">{LINK_PROBLEM}</p>}
      <div className="actions">
        {hadLink && <button type="button" className="btn link-remove" onClick={onRemove}>Remove link</button>}
        <button type="button" className="btn" title="Cancel (Esc)" onClick={() => onClose({ refocus: true })}>Cancel</button>
        <button type="submit" className="btn btn-primary" title="Apply link (Enter)">Apply</button>
      </div>
    </ToolbarPopover>
  )
}
