// The capture box as drawn: the editor, the row of choices under it (kind,
// tags, paper colour, Vault) and the pop button. Its buttons never take the
// focus from the editor, so the selection survives a click.
import { EditorContent } from '@tiptap/react'
import { KeyRound, Lock } from 'lucide-react'
import { useRef } from 'react'
import { kindLabels } from './kinds.js'
import { PAPER_COLORS } from './paper.js'

const keepFocus = (event) => event.preventDefault()

export function EnterKeys({ shift }) {
  return (
    <span className="keys" aria-hidden="true">
      {shift && <kbd>Shift</kbd>}
      <kbd>↵</kbd>
    </span>
  )
}

export function KindBadge({ kind }) {
  const entry = kindLabels[kind] ?? kindLabels.note
  const Icon = entry.icon
  return (
    <span className={kind === 'secret' ? 'kindbadge is-secret' : 'kindbadge'}>
      <Icon className="icon icon-xs" aria-hidden="true" />
      {entry.label}
    </span>
  )
}

export function CaptureTags({ tags }) {
  const shown = tags.slice(0, 3)
  const more = tags.length - shown.length
  return (
    <span className="capture-tags" title={`This pop adds ${tags.map((t) => `#${t}`).join(', ')}`}>
      <span className="capture-tags-names">{shown.join(' ')}</span>
      {more > 0 && <span className="capture-tags-more">+{more}</span>}
    </span>
  )
}

const capitalised = (c) => c[0].toUpperCase() + c.slice(1)
const DOT_STYLES = Object.fromEntries(PAPER_COLORS.map((c) => [c, { '--dot': `var(--c-${c})` }]))

// `mixed`: the value stands for notes of several colours, so no dot is
// checked and the no-colour dot is the one Tab reaches.
export function PaperColorDots({ value, label = 'Paper color', disabled = false, mixed = false, onChange, onRandom }) {
  const group = useRef(null)
  const options = [null, ...PAPER_COLORS, ...(onRandom ? ['random'] : [])]
  const choose = (option) => {
    if (disabled) return
    if (option === 'random') onRandom()
    else onChange(option)
  }
  const onKeyDown = (event) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key]
    if (!step || disabled) return
    event.preventDefault()
    const buttons = [...group.current.querySelectorAll('[role=radio]')]
    let from = buttons.indexOf(document.activeElement)
    if (from < 0) from = Math.max(0, options.indexOf(value ?? null))
    const next = (from + step + options.length) % options.length
    choose(options[next])
    buttons[next].focus()
  }
  return (
    <div
      ref={group}
      className="colordots"
      role="radiogroup"
      aria-label={label}
      aria-disabled={disabled || undefined}
      onKeyDown={onKeyDown}
    >
      {options.map((option) => {
        const checked = !mixed && (value ?? null) === option
        const name = option === null ? 'No color' : option === 'random' ? 'Random' : capitalised(option)
        const className = option === null ? 'dot none' : option === 'random' ? 'dot random' : 'dot'
        return (
          <button
            key={option ?? 'none'}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={name}
            tabIndex={checked || (value == null && option === null) ? 0 : -1}
            className={className}
            style={DOT_STYLES[option]}
            title={option === 'random' ? 'A color unlike the notes beside it' : undefined}
            onMouseDown={keepFocus}
            onClick={() => choose(option)}
          />
        )
      })}
    </div>
  )
}

export function CaptureBox({ capture, hint = '', status = null, children = null }) {
  const { detection, vaultOn, keptAsText, saving, suggesting } = capture
  const badgeKind = vaultOn ? 'secret' : keptAsText ? 'note' : detection?.kind
  const busy = saving || undefined
  return (
    <section className="capture" id="capture" aria-label="Pop a note">
      <div className="capture-inner">
        <EditorContent editor={capture.editor} />
        <div className="capture-row">
          {detection && <KindBadge kind={badgeKind} />}
          {detection?.tags?.length > 0 && !vaultOn && !suggesting && <CaptureTags tags={detection.tags} />}
          <PaperColorDots
            value={capture.color}
            disabled={saving}
            onChange={(c) => capture.setColor(c)}
            onRandom={() => capture.setColor('random')}
          />
          <button
            type="button"
            className="chip"
            id="captureVault"
            aria-pressed={vaultOn}
            aria-disabled={busy}
            title="Seal this note in the Vault when it pops"
            onMouseDown={keepFocus}
            onClick={capture.toggleVault}
          >
            <Lock className="icon icon-xs" aria-hidden="true" />
            Vault
          </button>
          {status}
          <span className="capture-hint">{hint}</span>
          <button
            type="button"
            className="btn btn-primary"
            id="btnPop"
            onMouseDown={keepFocus}
            onClick={capture.requestPop}
          >
            Pop it <EnterKeys shift={!capture.enterPops} />
          </button>
        </div>
        {suggesting && (
          <div className="suggest">
            <KeyRound className="icon icon-sm" aria-hidden="true" style={{ color: 'var(--warn)' }} />
            <span>Looks like a key. Put it in the Vault? It gets masked and encrypted; the label stays searchable.</span>
            <button type="button" className="btn btn-primary" aria-disabled={busy} onMouseDown={keepFocus} onClick={capture.vaultIt}>
              Vault it
            </button>
            <button type="button" className="btn" aria-disabled={busy} onMouseDown={keepFocus} onClick={capture.keepAsText}>
              Keep as text
            </button>
          </div>
        )}
        {children}
      </div>
    </section>
  )
}
