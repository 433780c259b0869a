// The find bar over a note being edited: a literal, case-blind search with
// a match counter, previous and next, and an optional replace row.
import { ArrowDown, ArrowUp, ChevronDown, ChevronRight, X } from 'lucide-react'
import { useEffect, useReducer, useRef, useState } from 'react'
import { markEditorFocused } from '../editor/focus_tracker.js'
import {
  clearFind, counterText, findCounter, nextMatch, previousMatch, replaceCurrent, replaceEvery, searchFor,
} from './find.js'

const plain = (e) => !e.altKey && !e.ctrlKey && !e.metaKey

export function FindBar({ editor, replace, asked, seed, onAsk, onToggle, onClose }) {
  const findRef = useRef(null)
  const replaceRef = useRef(null)
  const [text, setText] = useState('')
  const [replacement, setReplacement] = useState('')
  const [, redraw] = useReducer((n) => n + 1, 0)

  useEffect(() => {
    if (!editor) return undefined
    editor.on('transaction', redraw)
    return () => editor.off('transaction', redraw)
  }, [editor])

  useEffect(() => {
    let shown = findRef.current?.value ?? ''
    if (seed != null) {
      setText(seed)
      shown = seed
      searchFor(editor, seed)
    }
    const field = replace && shown !== '' ? replaceRef.current : findRef.current
    field?.focus()
    field?.select()
  }, [asked]) // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => () => clearFind(editor), [editor])

  const counter = findCounter(editor)
  const none = counter.total === 0
  const inert = (fn) => () => { if (!none) fn() }

  const onKeyDown = (e) => {
    if (e.nativeEvent.isComposing) return
    const handled = () => { e.preventDefault(); e.stopPropagation() }
    if (e.key === 'Escape' && !e.shiftKey && plain(e)) { handled(); onClose(); return }
    if ((e.key === 'F3' && !e.ctrlKey) || (e.ctrlKey && e.key.toLowerCase() === 'g')) {
      if (!e.altKey && !e.metaKey) { handled(); (e.shiftKey ? previousMatch : nextMatch)(editor); return }
    }
    if (e.ctrlKey && !e.altKey && !e.shiftKey && ['f', 'h'].includes(e.key.toLowerCase())) {
      handled(); onAsk(e.key.toLowerCase() === 'h'); return
    }
    if (e.key === 'Enter' && plain(e)) {
      if (e.target === findRef.current) { handled(); (e.shiftKey ? previousMatch : nextMatch)(editor) }
      else if (e.target === replaceRef.current && !e.shiftKey) { handled(); replaceCurrent(editor, replacement) }
    }
  }

  return (
    // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions
    <div className="findbar" role="search" aria-label="Find in this note" data-formatting=""
      onKeyDown={onKeyDown} onFocus={() => markEditorFocused(editor)}>
      <div className="findrow">
        <button type="button" className="findbtn" aria-expanded={replace}
          aria-label={replace ? 'Hide replace' : 'Show replace (Ctrl+H)'} title={replace ? 'Hide replace' : 'Show replace (Ctrl+H)'}
          onClick={onToggle}>
          {replace ? <ChevronDown className="icon icon-sm" aria-hidden="true" /> : <ChevronRight className="icon icon-sm" aria-hidden="true" />}
        </button>
        <input ref={findRef} className="findfield" type="text" aria-label="Find" placeholder="Find"
          spellCheck={false} autoComplete="off" value={text}
          onChange={(e) => { setText(e.target.value); searchFor(editor, e.target.value, replacement) }} />
        <span className="findcount" role="status">{counterText(counter)}</span>
        <button type="button" className="findbtn" aria-label="Previous match (Shift+Enter)" title="Previous match (Shift+Enter)"
          aria-disabled={none || undefined} onClick={inert(() => previousMatch(editor))}>
          <ArrowUp className="icon icon-sm" aria-hidden="true" />
        </button>
        <button type="button" className="findbtn" aria-label="Next match (Enter)" title="Next match (Enter)"
          aria-disabled={none || undefined} onClick={inert(() => nextMatch(editor))}>
          <ArrowDown className="icon icon-sm" aria-hidden="true" />
        </button>
        <button type="button" className="findbtn findclose" aria-label="Close find (Esc)" title="Close find (Esc)" onClick={onClose}>
          <X className="icon icon-sm" aria-hidden="true" />
        </button>
      </div>
      <div className="findrow is-replace" hidden={!replace}>
        <input ref={replaceRef} className="findfield" type="text" aria-label="Replace with" placeholder="Replace with"
          spellCheck={false} autoComplete="off" value={replacement} onChange={(e) => setReplacement(e.target.value)} />
        <button type="button" className="findbtn text" aria-disabled={none || undefined}
          onClick={inert(() => replaceCurrent(editor, replacement))}>Replace</button>
        <button type="button" className="findbtn text" aria-disabled={none || undefined}
          onClick={inert(() => replaceEvery(editor, replacement))}>Replace all</button>
      </div>
    </div>
  )
}
