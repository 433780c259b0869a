// Key chords as the general settings store them ("Ctrl+Shift+P") and as the
// page shows them, and the reading of a key press into a chord.

const SHOWN = {
  super: 'Super', meta: 'Super',
  control: 'Ctrl', ctrl: 'Ctrl', commandorcontrol: 'Ctrl', cmdorctrl: 'Ctrl',
  option: 'Alt', alt: 'Alt',
  shift: 'Shift',
}

/** The parts of a stored chord as shown. */
export function chordParts(chord) {
  return String(chord ?? '').split('+').map((p) => p.trim()).filter(Boolean).map((part) => {
    const named = SHOWN[part.toLowerCase()]
    if (named) return named
    const short = /^(?:Key([A-Za-z])|Digit([0-9]))$/.exec(part)
    return short ? (short[1] ?? short[2]) : part
  })
}

export const chordText = (chord) => chordParts(chord).join('+')

const CODES = new Set([
  'Backquote', 'Backslash', 'BracketLeft', 'BracketRight', 'Comma', 'Equal', 'Minus', 'Period', 'Quote', 'Semicolon',
  'Slash', 'Backspace', 'CapsLock', 'Enter', 'Space', 'Tab', 'Delete', 'End', 'Home', 'Insert', 'PageDown', 'PageUp',
  'PrintScreen', 'ScrollLock', 'Pause', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'NumLock',
  ...Array.from({ length: 10 }, (_, i) => `Numpad${i}`),
  'NumpadAdd', 'NumpadDecimal', 'NumpadDivide', 'NumpadEnter', 'NumpadEqual', 'NumpadMultiply', 'NumpadSubtract',
  'AudioVolumeDown', 'AudioVolumeUp', 'AudioVolumeMute', 'MediaPlayPause', 'MediaStop', 'MediaTrackNext', 'MediaTrackPrevious',
])
const MODIFIERS = new Set(['Control', 'Shift', 'Alt', 'AltGraph', 'Meta', 'OS'])

/**
 * Reads a key press: {cancel}, {modifier} (keep listening), {unsupported},
 * {bare, chord} (no Ctrl, Alt or Super) or {chord}.
 */
export function readChord(event) {
  if (event.key === 'Escape' || event.code === 'Escape') return { cancel: true }
  if (MODIFIERS.has(event.key)) return { modifier: true }
  let main = null
  if (/^[a-z]$/i.test(event.key ?? '')) main = event.key.toUpperCase()
  else if (/^Key[A-Z]$/.test(event.code ?? '')) main = event.code.slice(3)
  else if (/^Digit[0-9]$/.test(event.code ?? '')) main = event.code.slice(5)
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(event.code ?? '') || CODES.has(event.code)) main = event.code
  if (!main) return { unsupported: true }
  const parts = []
  if (event.metaKey) parts.push('Super')
  if (event.ctrlKey) parts.push('Ctrl')
  if (event.altKey) parts.push('Alt')
  if (event.shiftKey) parts.push('Shift')
  const chord = [...parts, main].join('+')
  return event.metaKey || event.ctrlKey || event.altKey ? { chord } : { bare: true, chord }
}

export function ChordKeys({ chord }) {
  const parts = chordParts(chord)
  return (
    <span className="chord-keys">
      {parts.map((p, i) => <span key={`${i}${p}`}>{i > 0 && '+'}<kbd>{p}</kbd></span>)}
    </span>
  )
}
