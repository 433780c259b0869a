// The Keys page: every key the program answers to, in groups. The first two
// groups follow the general settings (the hotkeys, and which key finishes).
import { chordText } from './chords.jsx'
import { SettingsPanel } from './controls.jsx'

export const FIXED_GROUPS = [
  ['The main window', null, [
    ['Ctrl+N', 'Put the cursor in the capture box'], ['Ctrl+K', 'Search, from anywhere in the window'],
    ['Ctrl+Tab', 'The next stack'], ['Ctrl+Shift+Tab', 'The stack before'],
    ['Ctrl+1 … Ctrl+9', 'Jump to a stack by its place in the tabs'], ['g', 'Stream or grid, unless you are typing'],
    ['?', 'This page, unless you are typing'], ['F1', 'This page, even while you type'], ['Ctrl+Q', 'Quit Quillory, saving what you wrote'],
  ]],
  ['A stack tab, when it has the focus', null, [
    ['← →', 'Move along the tabs'], ['Home End', 'The first tab, or the last'], ['Enter Space', 'Open that stack'],
    ['Delete', 'Archive the stack, after asking'], ['Shift+F10 Menu', 'The stack’s menu: Export, Stack settings, Archive stack'],
    ['Esc', 'While dragging a tab, put it back where it was'],
  ]],
  ['A note, when the card has the focus', 'Press Esc while writing to step out to the card; these keys work from there.', [
    ['↑ ↓', 'Move between notes'], ['j k', 'Move between notes, without leaving the home row'],
    ['Enter', 'Write in this note, or open a long one'], ['e', 'Write in this note'], ['p', 'Pin it, or unpin it'],
    ['x', 'Select it, for the actions in the bar above the notes'], ['Delete', 'Delete it, as Settings > General says'],
    ['Alt+↑ Alt+↓', 'Under Manual order, from the note’s reorder handle: move it up or down'],
  ]],
  ['Writing a note', null, [
    ['Ctrl+Z', 'Undo'], ['Ctrl+Y', 'Redo'], ['Ctrl+B', 'Bold'], ['Ctrl+I', 'Italic'], ['Ctrl+U', 'Underline'],
    ['Ctrl+Shift+S', 'Strikethrough'], ['Ctrl+,', 'Subscript'], ['Ctrl+.', 'Superscript'], ['Ctrl+Alt+0', 'Normal text'],
    ['Ctrl+Alt+1', 'Heading 1'], ['Ctrl+Alt+2', 'Heading 2'], ['Ctrl+Alt+3', 'Heading 3'], ['Ctrl+Shift+L', 'Align left'],
    ['Ctrl+Shift+E', 'Center'], ['Ctrl+Shift+R', 'Align right'], ['Ctrl+Shift+8', 'Bullet list'],
    ['Ctrl+Shift+7', 'Numbered list'], ['Ctrl+Shift+9', 'Checklist'], ['Ctrl+Shift+K', 'Link'], ['Ctrl+E', 'Inline code'],
    ['Ctrl+Alt+C', 'Code block'], ['Ctrl+Shift+B', 'Quote'], ['Tab', 'In a table, the next cell, or a new row from the last one'],
    ['Shift+Tab', 'In a table, the cell before'], ['- - -', 'Alone on a line, then the new-line key above: a divider'],
    ['Ctrl+Shift+V', 'Paste as plain text'],
    ['Ctrl+F', 'Find in this note: Enter and Shift+Enter move between matches, and Esc closes it'],
    ['Ctrl+H', 'Find and replace in this note'], ['F3', 'The next match'], ['Shift+F3', 'The match before'],
    ['Ctrl+G', 'The next match, as F3 does'], ['Ctrl+Shift+G', 'The match before, as Shift+F3 does'],
    ['Esc', 'Step out to the card, keeping everything typed'], ['Ctrl+Enter', 'The same, without reaching for Esc'],
  ]],
  ['Searching', null, [
    ['↑ ↓', 'Move through the matches'], ['Enter', 'Open the match, in its own stack'],
    ['Ctrl+Enter', 'Pop what you typed as a new note'], ['Ctrl+K', 'Select what you typed, to search for something else'],
    ['Esc', 'Close the search'],
  ]],
  ['Choosing several notes', null, [
    ['x', 'Select the note the card has the focus on'],
    ['Shift', 'Hold it and click a card to select every note from the last one to this'], ['Esc', 'Leave select mode'],
  ]],
  ['The import screen', 'On a paragraph that has the focus.', [
    ['↑ ↓', 'Move between paragraphs'], ['j k', 'Move between paragraphs, without leaving the home row'],
    ['m', 'Merge it with the paragraph before'], ['s', 'Split it: ↑ and ↓ pick the line, Enter splits there'],
    ['x', 'Skip it, or take the skip back'], ['v', 'Put it in the Vault, where that is offered'],
    ['a', 'Import it anyway, when it is waiting on you and the Vault is open'],
    ['Esc', 'Stop a split, or leave the import, asking first if you answered anything'],
  ]],
  ['The Pop window', null, [['Esc', 'Close it without adding what you typed']]],
]

/** A keys text as caps: "+" and "…" stay plain, white space is one space, the rest are caps. */
export function keyCaps(text) {
  const parts = text.split(/(\+|\s+|…)/).filter((p) => p !== '')
  return parts.map((part) => {
    if (part === '+' || part === '…') return { plain: part }
    if (/^\s+$/.test(part)) return { plain: ' ' }
    return { cap: part }
  })
}

function Keys({ text }) {
  return (
    <span className="keys-caps">
      {keyCaps(text).map((p, i) => (p.cap ? <kbd key={i}>{p.cap}</kbd> : <span key={i}>{p.plain}</span>))}
    </span>
  )
}

function KeyGroup({ name, lead, rows }) {
  return (
    <section className="keys-group">
      <h3>{name}</h3>
      {lead && <p className="keys-lead">{lead}</p>}
      <ul aria-label={name}>
        {rows.map(([keys, what]) => (
          <li key={`${keys} ${what}`} className="srow"><Keys text={keys} /><span>{what}</span></li>
        ))}
      </ul>
    </section>
  )
}

/** The two groups made from the general settings (null or not read yet gives the defaults). */
export function settingsGroups(settings) {
  const anywhere = []
  if (settings?.popHotkey) anywhere.push([chordText(settings.popHotkey), 'Pop a note, whatever you are in'])
  if (settings?.pasteHotkey) anywhere.push([chordText(settings.pasteHotkey), 'Pop whatever is on the clipboard'])
  const pops = !!settings?.enterPops
  const finish = 'Pop what is in the capture box, or finish writing a note'
  const newLine = 'A new line, a new list item, a new line in code'
  return [
    ['Anywhere on your desktop', 'Both are yours to change, in Settings > General.', anywhere],
    ['The key that finishes', pops
      ? 'Settings > General has “Enter pops a note” on, so Enter is the one that finishes.'
      : 'Settings > General has “Enter pops a note” off, so Shift+Enter is the one that finishes.',
    pops ? [['Enter', finish], ['Shift+Enter', newLine]] : [['Shift+Enter', finish], ['Enter', newLine]]],
  ]
}

export function KeysPage({ general }) {
  const settings = general?.read.status === 'ready' ? general.read.value : null
  return (
    <SettingsPanel title="Keys" lead="Everything the app answers to. Nothing here has to be learned: every one of them has a button too.">
      {[...settingsGroups(settings), ...FIXED_GROUPS].map(([name, lead, rows]) => (
        <KeyGroup key={name} name={name} lead={lead} rows={rows} />
      ))}
    </SettingsPanel>
  )
}
