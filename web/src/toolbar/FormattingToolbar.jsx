// The main window's formatting toolbar: formats the editor that is current
// (the capture box or the note being edited), moves the groups that do not
// fit into "More formatting", leaves out the tools the user hid, and opens
// the colour, alignment, case, list style and link popovers.
import {
  Baseline, Bold, CaseSensitive, Code, Ellipsis, Highlighter, Image, Italic, Link, List, ListChecks, ListOrdered,
  Minus, Quote, Redo2, RemoveFormatting, SquareCode, Strikethrough, Subscript, Superscript, Table, TextAlignCenter,
  TextAlignEnd, TextAlignStart, Underline, Undo2,
} from 'lucide-react'
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { setLinkDialogOpener, useCurrentEditor } from '../editor/focus_tracker.js'
import { bulletListStyles, orderedListStyles } from '../editor/list_styles.js'
import { pickPicture } from '../editor/pictures.js'
import { useEditorPreferences } from '../editor/preferences.js'
import { highlightColors, highlightVar, textColors, textColorVar } from '../editor/text_style.js'
import { placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { forgetComputedSize, idleToolbarState, readToolbarState, sameToolbarState } from './editor_state.js'
import { FontControl } from './FontControls.jsx'
import { useFontChoices } from './fonts.js'
import { fittingGroupCount, shownGroups, toolTitle } from './groups.js'
import { ColorDotsPopover, keepSelection, LinkPopover, MenuPopover } from './popovers.jsx'
import { stepAmong, toolKeys } from './tool_keys.js'

export const IDLE_STATUS = 'Click a note or the capture box to format'

const WIDTHS = { link: 300, textColor: 230, highlight: 230, alignment: 210, textCase: 210, more: 260, bullets: 260, numbers: 260 }
const LONG_PRESS_MS = 500

const ICONS = {
  undo: Undo2, redo: Redo2, bold: Bold, italic: Italic, underline: Underline, strike: Strikethrough,
  subscript: Subscript, superscript: Superscript, textCase: CaseSensitive, bulletList: List, orderedList: ListOrdered,
  taskList: ListChecks, link: Link, code: Code, codeBlock: SquareCode, blockquote: Quote, image: Image, table: Table,
  divider: Minus, textColor: Baseline, highlight: Highlighter, clear: RemoveFormatting,
}
export const alignments = [
  { value: 'left', label: 'Left', shortcut: 'Ctrl+Shift+L', icon: TextAlignStart },
  { value: 'center', label: 'Center', shortcut: 'Ctrl+Shift+E', icon: TextAlignCenter },
  { value: 'right', label: 'Right', shortcut: 'Ctrl+Shift+R', icon: TextAlignEnd },
]
const textCases = [['upper', 'ALL CAPS'], ['lower', 'all lowercase'], ['smallCaps', 'Small caps']]
const FONT_TOOLS = new Set(['face', 'textStyle', 'smaller', 'size', 'larger'])

const TOGGLE_COMMANDS = {
  bold: 'toggleBold', italic: 'toggleItalic', underline: 'toggleUnderline', strike: 'toggleStrike',
  subscript: 'toggleSubscript', superscript: 'toggleSuperscript', bulletList: 'toggleBulletList',
  orderedList: 'toggleOrderedList', taskList: 'toggleTaskList', code: 'toggleCode', codeBlock: 'toggleCodeBlock',
  blockquote: 'toggleBlockquote',
}

// Sets the style of the list around the cursor, turning that list on first when it is off.
function chooseListStyle(editor, numbered, value) {
  const type = numbered ? 'orderedList' : 'bulletList'
  const chain = editor.chain().focus()
  if (!editor.isActive(type)) chain[numbered ? 'toggleOrderedList' : 'toggleBulletList']()
  chain.command(({ tr }) => {
    const { $from } = tr.selection
    for (let d = $from.depth; d > 0; d--) {
      if ($from.node(d).type.name === type) {
        tr.setNodeMarkup($from.before(d), undefined, { ...$from.node(d).attrs, listStyle: value })
        return true
      }
    }
    return false
  }).run()
}

// The editor's state, read again on every transaction; a new value only when something shown changed.
function useEditorReading(editor) {
  const [reading, setReading] = useState(idleToolbarState)
  useEffect(() => {
    if (!editor || editor.isDestroyed) { setReading(idleToolbarState); return undefined }
    const update = () => {
      if (editor.isDestroyed) return
      const next = readToolbarState(editor)
      setReading((prev) => (sameToolbarState(prev, next) ? prev : next))
    }
    // The editor's own size is measured again each time it takes focus (a theme or a preference may have changed it).
    const refocused = () => { forgetComputedSize(editor); update() }
    refocused()
    editor.on('transaction', update)
    editor.on('focus', refocused)
    return () => { editor.off('transaction', update); editor.off('focus', refocused) }
  }, [editor])
  return editor ? reading : idleToolbarState
}

export function FormattingToolbar() {
  const entry = useCurrentEditor()
  const editor = entry && !entry.editor.isDestroyed ? entry.editor : null
  const state = useEditorReading(editor)
  const prefs = useEditorPreferences()
  const hiddenKey = JSON.stringify(prefs.hiddenTools ?? [])
  const groups = useMemo(() => shownGroups(JSON.parse(hiddenKey)), [hiddenKey])
  const fonts = useFontChoices()
  const idle = !editor
  const status = idle ? IDLE_STATUS : entry.label

  const barRef = useRef(null)
  const statusRef = useRef(null)
  const moreRef = useRef(null)
  const groupEls = useRef([])
  const [count, setCount] = useState(groups.length)
  const countRef = useRef(count)
  countRef.current = count
  const measured = useRef(null)
  const [pop, setPop] = useState(null)
  const [roving, setRoving] = useState('undo')

  // Fitting: measure every group while all are shown, then keep as many as fit.
  const fit = useCallback(() => {
    const bar = barRef.current
    if (!bar) return
    if (!measured.current) {
      if (countRef.current < groups.length) { setCount(groups.length); return }
      const els = groupEls.current.slice(0, groups.length)
      const first = els[0]?.querySelector('button, select, input')
      measured.current = {
        widths: els.map((el) => el?.getBoundingClientRect().width ?? 0),
        button: first?.tagName === 'BUTTON' ? first.getBoundingClientRect().width : 28,
      }
    }
    const style = getComputedStyle(bar)
    const gap = parseFloat(style.columnGap) || 0
    const inner = bar.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0)
    const statusEl = statusRef.current
    const shownStatus = statusEl && getComputedStyle(statusEl).display !== 'none' ? statusEl.getBoundingClientRect().width : null
    setCount(fittingGroupCount({ ...measured.current, gap, inner, status: shownStatus }))
  }, [groups])

  useLayoutEffect(() => { measured.current = null; fit() }, [fit])
  useLayoutEffect(() => { fit() }, [count, status, fit])
  useEffect(() => {
    const bar = barRef.current
    if (!bar || typeof ResizeObserver === 'undefined') return undefined
    const observer = new ResizeObserver(() => fit())
    observer.observe(bar)
    const fontsDone = () => { measured.current = null; fit() }
    document.fonts?.addEventListener?.('loadingdone', fontsDone)
    document.fonts?.ready?.then(fontsDone, () => {})
    return () => { observer.disconnect(); document.fonts?.removeEventListener?.('loadingdone', fontsDone) }
  }, [fit])

  const shown = groups.slice(0, count)
  const hiddenGroups = groups.slice(count)
  const moreShows = hiddenGroups.length > 0
  const isShown = (id) => shown.some((g) => g.tools.some((t) => t.id === id))

  // Popovers close with no editor, a change of editor, and (More) once every group fits.
  useEffect(() => {
    if (pop && (!entry || pop.entry !== entry || (pop.kind === 'more' && !moreShows))) setPop(null)
  }, [entry, pop, moreShows])

  const popRef = useRef(pop)
  popRef.current = pop
  // Closing gives focus back to the editor; after a press outside, only when focus then went nowhere.
  const closePop = useCallback((how = {}) => {
    const current = popRef.current
    setPop(null)
    if (!current) return
    const target = current.entry.editor
    if (how.outside) {
      setTimeout(() => {
        const active = document.activeElement
        if ((!active || active === document.body) && !target.isDestroyed) target.commands.focus()
      }, 0)
    } else if (how.refocus !== false && !target.isDestroyed) target.commands.focus()
  }, [])

  const openPop = useCallback((kind, anchor, at = entry) => {
    if (!at || !anchor) return
    const placed = placeUnderAnchor(anchor, WIDTHS[kind])
    if (!placed) return
    setPop({ kind, entry: at, ...placed })
  }, [entry])

  const togglePop = (kind, anchor) => {
    if (pop && pop.kind === kind && pop.anchor === anchor) { closePop({ refocus: true }); return }
    openPop(kind, anchor)
  }

  // Ctrl+Shift+K in an editor opens the link popover at the Link button, else at More.
  const anchorFor = useRef(() => null)
  anchorFor.current = (id) => barRef.current?.querySelector(`[data-tool="${id}"]`)
    ?? (moreShows ? moreRef.current : barRef.current)
  useEffect(() => setLinkDialogOpener((registration) => {
    const anchor = isShownRef.current('link') ? anchorFor.current('link') : (moreRef.current ?? barRef.current)
    openPop('link', anchor, registration)
  }), [openPop])
  const isShownRef = useRef(isShown)
  isShownRef.current = isShown

  const act = useCallback((fn) => { if (editor && !editor.isDestroyed) fn(editor) }, [editor])

  const run = (tool, anchor, fromMenu = false) => {
    if (!editor) return
    if (tool.needs && !state[tool.needs]) return
    const popAnchor = fromMenu ? moreRef.current : anchor
    if (tool.popover) { (fromMenu ? openPop : togglePop)(tool.id, popAnchor); return }
    if (tool.toggle) act((ed) => ed.chain().focus()[TOGGLE_COMMANDS[tool.id]]().run())
    else if (tool.id === 'undo') act((ed) => ed.chain().focus().undo().run())
    else if (tool.id === 'redo') act((ed) => ed.chain().focus().redo().run())
    else if (tool.id === 'image') act((ed) => { ed.commands.focus(); pickPicture(ed, entry.report ?? (() => {})) })
    else if (tool.id === 'table') act((ed) => ed.chain().focus().insertTable().run())
    else if (tool.id === 'divider') act((ed) => ed.chain().focus().setHorizontalRule().run())
    else if (tool.id === 'clear') act((ed) => ed.chain().focus().unsetAllMarks().command(({ tr }) => { tr.setStoredMarks([]); return true }).run())
    if (fromMenu) setPop(null)
  }

  // List buttons: a right click or a 500 ms press opens their styles; the click ending a long press does nothing.
  const longPress = useRef({ timer: null, fired: false })
  const listPress = (tool) => ({
    onContextMenu: (e) => { e.preventDefault(); if (editor) openPop(tool.id === 'bulletList' ? 'bullets' : 'numbers', e.currentTarget) },
    onPointerDown: (e) => {
      if (e.button !== 0 || !editor) return
      const anchor = e.currentTarget
      longPress.current.fired = false
      clearTimeout(longPress.current.timer)
      longPress.current.timer = setTimeout(() => {
        longPress.current.fired = true
        openPop(tool.id === 'bulletList' ? 'bullets' : 'numbers', anchor)
      }, LONG_PRESS_MS)
    },
    onPointerUp: () => clearTimeout(longPress.current.timer),
    onPointerLeave: () => clearTimeout(longPress.current.timer),
  })

  // Keys from the popovers reach here too: they are portalled, but belong to the toolbar.
  const onKeyDown = (event) => {
    const popEntry = pop?.entry ?? entry
    if (toolKeys(event, popEntry, () => setPop(null))) return
    if (!['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(event.key)) return
    const target = event.target
    if (!target.matches?.('[data-roving]') || !barRef.current.contains(target)) return
    // The size field keeps the arrows for its caret until the caret reaches
    // that end; Home and End always move on, and on a closed list they must
    // not pick its first or last entry (the prevented default below).
    if (target.tagName === 'INPUT') {
      const atStart = target.selectionStart === 0 && target.selectionEnd === 0
      const atEnd = target.selectionStart === target.value.length && target.selectionEnd === target.value.length
      if ((event.key === 'ArrowLeft' && !atStart) || (event.key === 'ArrowRight' && !atEnd)) return
    }
    const controls = [...barRef.current.querySelectorAll('[data-roving]')].filter((el) => !el.closest('[hidden]'))
    const next = stepAmong(controls, target, event.key, 'ArrowRight', 'ArrowLeft')
    if (!next) return
    event.preventDefault()
    next.focus()
  }

  // Only the roving control is in the tab order: the last one focused, else the first shown.
  const visibleIds = [...shown.flatMap((g) => g.tools.map((t) => t.id)), ...(fonts.read.status === 'failed' && isShown('face') ? ['retryFonts'] : []), ...(moreShows ? ['toolbarMore'] : [])]
  const rovingId = visibleIds.includes(roving) ? roving : visibleIds[0]

  const pressed = (t) => (t.toggle ? !!state[t.id] : undefined)
  const toolButton = (t) => {
    if (FONT_TOOLS.has(t.id)) {
      return <FontControl key={t.id} kind={t.id} state={state} idle={idle} fonts={fonts} roving={rovingId} act={act} />
    }
    const Icon = t.id === 'alignment' ? (alignments.find((a) => a.value === state.alignment)?.icon ?? TextAlignStart) : ICONS[t.id]
    const denied = t.needs && !state[t.needs]
    const popKind = t.popover ? t.id : null
    return (
      <button
        key={t.id} type="button" className="tbtn" data-roving="" data-tool={t.id} tabIndex={rovingId === t.id ? 0 : -1}
        aria-label={t.label} title={toolTitle(t)} aria-pressed={pressed(t)}
        aria-disabled={idle || denied || undefined}
        aria-haspopup={popKind ? (popKind === 'link' ? 'dialog' : 'menu') : undefined}
        aria-expanded={popKind ? pop?.kind === popKind && pop.anchor?.dataset?.tool === t.id : undefined}
        onMouseDown={keepSelection}
        onClick={(e) => {
          if (t.id === 'bulletList' || t.id === 'orderedList') {
            if (longPress.current.fired) { longPress.current.fired = false; return }
          }
          run(t, e.currentTarget)
        }}
        {...(t.id === 'bulletList' || t.id === 'orderedList' ? listPress(t) : {})}
      >
        <Icon className="icon icon-sm" aria-hidden="true" />
      </button>
    )
  }

  // The More menu: the hidden Font group on top, then the other hidden groups' controls.
  const moreHead = () => {
    const font = hiddenGroups.find((g) => g.id === 'font')
    if (!font) return null
    return (
      <div role="group" aria-label="Font" className="tmenu-font">
        {font.tools.map((t) => (
          <FontControl key={t.id} kind={t.id} state={state} idle={idle} fonts={fonts} roving={null} act={act}
            afterChoice={t.id === 'face' || t.id === 'textStyle' || t.id === 'size' ? () => setPop(null) : undefined} />
        ))}
      </div>
    )
  }
  const menuItems = () => {
    const items = []
    for (const g of hiddenGroups) {
      if (g.id === 'font') continue
      if (items.length > 0) items.push({ separator: true })
      for (const t of g.tools) {
        items.push({
          key: t.id, label: t.label, icon: t.id === 'alignment' ? (alignments.find((a) => a.value === state.alignment)?.icon ?? TextAlignStart) : ICONS[t.id],
          role: t.toggle ? 'menuitemcheckbox' : 'menuitem', checked: t.toggle ? !!state[t.id] : undefined,
          disabled: !!(t.needs && !state[t.needs]),
          run: () => run(t, moreRef.current, true),
        })
      }
    }
    return items
  }

  const popoverView = () => {
    if (!pop) return null
    const target = pop.entry.editor
    const choose = (fn) => { if (!target.isDestroyed) fn(target); setPop(null) }
    const common = { open: pop, width: WIDTHS[pop.kind], onClose: closePop }
    switch (pop.kind) {
      case 'more':
        return <MenuPopover {...common} label="More formatting" id="toolbarMoreMenu" minWidth={190} head={moreHead()} items={menuItems()} />
      case 'alignment':
        return (
          <MenuPopover {...common} label="Alignment" items={alignments.map((a) => ({
            key: a.value, label: `${a.label} (${a.shortcut})`, icon: a.icon, role: 'menuitemradio', checked: state.alignment === a.value,
            run: () => choose((ed) => ed.chain().focus().setTextAlign(a.value).run()),
          }))} />
        )
      case 'textCase':
        return (
          <MenuPopover {...common} label="Text case" items={[
            ...textCases.map(([value, label]) => ({
              key: value, label, role: 'menuitemradio', checked: state.textCase === value,
              run: () => choose((ed) => ed.chain().focus().toggleTextCase(value).run()),
            })),
            { separator: true },
            { key: 'sentence', label: 'Sentence case', run: () => choose((ed) => ed.chain().focus().sentenceCase().run()) },
          ]} />
        )
      case 'bullets':
      case 'numbers': {
        const numbered = pop.kind === 'numbers'
        const on = numbered ? state.orderedList : state.bulletList
        const currentStyle = numbered ? state.orderedStyle : state.bulletStyle
        return (
          <MenuPopover {...common} label={numbered ? 'Number styles' : 'Bullet styles'} items={(numbered ? orderedListStyles : bulletListStyles).map((s) => ({
            key: s.value ?? 'plain', label: s.name, role: 'menuitemcheckbox', checked: on && currentStyle === s.value,
            run: () => choose((ed) => chooseListStyle(ed, numbered, s.value)),
          }))} />
        )
      }
      case 'textColor':
        return (
          <ColorDotsPopover {...common} label="Text color" noneLabel="No text color" colors={textColors} cssVar={textColorVar}
            current={state.color} onChoose={(v) => choose((ed) => ed.chain().focus().setTextColor(v).run())} />
        )
      case 'highlight':
        return (
          <ColorDotsPopover {...common} label="Highlight" noneLabel="No highlight" colors={highlightColors} cssVar={highlightVar}
            current={state.highlight} onChoose={(v) => choose((ed) => ed.chain().focus().setHighlightColor(v).run())} />
        )
      case 'link': {
        const href = target.getAttributes('link').href ?? ''
        return (
          <LinkPopover {...common} initial={href} hadLink={!!href}
            onApply={(address) => choose((ed) => {
              const { empty } = ed.state.selection
              if (empty && !ed.isActive('link')) {
                ed.chain().focus().insertContent({ type: 'text', text: address, marks: [{ type: 'link', attrs: { href: address } }] }).run()
              } else ed.chain().focus().extendMarkRange('link').setLink({ href: address }).run()
            })}
            onRemove={() => choose((ed) => ed.chain().focus().extendMarkRange('link').unsetLink().run())} />
        )
      }
      default:
        return null
    }
  }

  return (
    <div
      ref={barRef} className={`toolbar${idle ? ' is-idle' : ''}`} role="toolbar" aria-label="Formatting" id="toolbar" data-formatting=""
      onKeyDown={onKeyDown}
      onFocus={(e) => { const id = e.target.dataset?.tool; if (id && e.target.hasAttribute('data-roving')) setRoving(id) }}
    >
      {groups.map((g, i) => (
        <div key={g.id} ref={(el) => { groupEls.current[i] = el }} className="tgroup" role="group" aria-label={g.label} hidden={i >= count}>
          {g.tools.map(toolButton)}
        </div>
      ))}
      {moreShows && (
        <button
          ref={moreRef} type="button" className="tbtn" id="toolbarMore" aria-label="More formatting" title="More formatting"
          aria-haspopup="menu" aria-expanded={pop?.kind === 'more'} aria-controls={pop?.kind === 'more' ? 'toolbarMoreMenu' : undefined}
          aria-disabled={idle || undefined} data-roving="" data-tool="toolbarMore" tabIndex={rovingId === 'toolbarMore' ? 0 : -1}
          onMouseDown={keepSelection} onClick={(e) => { if (editor) togglePop('more', e.currentTarget) }}
        >
          <Ellipsis className="icon icon-sm" aria-hidden="true" />
        </button>
      )}
      <span className="tspacer" />
      <span ref={statusRef} className="tstatus" id="tstatus">{status}</span>
      {popoverView()}
    </div>
  )
}
