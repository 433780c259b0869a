// The toolbar's controls in their named groups, the groups left after the
// user's hidden tools, and how many groups fit the toolbar's width.

const tool = (id, label, shortcut = null, extra = {}) => Object.freeze({ id, label, shortcut, ...extra })
const TOGGLE = { toggle: true }
const POPOVER = { popover: true }

export const toolGroups = Object.freeze([
  { id: 'history', label: 'History', tools: [tool('undo', 'Undo', 'Ctrl+Z'), tool('redo', 'Redo', 'Ctrl+Y')] },
  {
    id: 'font',
    label: 'Font',
    tools: [tool('face', 'Font face'), tool('textStyle', 'Text style'), tool('smaller', 'Smaller text'),
      tool('size', 'Font size'), tool('larger', 'Larger text')],
  },
  {
    id: 'text',
    label: 'Text',
    tools: [
      tool('bold', 'Bold', 'Ctrl+B', TOGGLE), tool('italic', 'Italic', 'Ctrl+I', TOGGLE),
      tool('underline', 'Underline', 'Ctrl+U', TOGGLE), tool('strike', 'Strikethrough', 'Ctrl+Shift+S', TOGGLE),
      tool('subscript', 'Subscript', 'Ctrl+,', TOGGLE), tool('superscript', 'Superscript', 'Ctrl+.', TOGGLE),
      tool('textCase', 'Text case', null, POPOVER), tool('alignment', 'Alignment', null, POPOVER),
    ],
  },
  {
    id: 'lists',
    label: 'Lists',
    tools: [tool('bulletList', 'Bullet list', 'Ctrl+Shift+8', TOGGLE), tool('orderedList', 'Numbered list', 'Ctrl+Shift+7', TOGGLE),
      tool('taskList', 'Checklist', 'Ctrl+Shift+9', TOGGLE)],
  },
  {
    id: 'insert',
    label: 'Insert',
    tools: [
      tool('link', 'Link', 'Ctrl+Shift+K', POPOVER), tool('code', 'Inline code', 'Ctrl+E', TOGGLE),
      tool('codeBlock', 'Code block', 'Ctrl+Alt+C', TOGGLE), tool('blockquote', 'Quote', 'Ctrl+Shift+B', TOGGLE),
      tool('image', 'Image'), tool('table', 'Table', null, { needs: 'canInsertTable' }), tool('divider', 'Divider'),
    ],
  },
  {
    id: 'color',
    label: 'Color',
    tools: [tool('textColor', 'Text color', null, POPOVER), tool('highlight', 'Highlight', null, POPOVER), tool('clear', 'Clear formatting')],
  },
].map((g) => Object.freeze({ ...g, tools: Object.freeze(g.tools) })))

/** A control's title: its label, and its shortcut in brackets when it has one. */
export const toolTitle = (t) => (t.shortcut ? `${t.label} (${t.shortcut})` : t.label)

/** The groups with the hidden tools left out; a group left with no tool is dropped. */
export function shownGroups(hiddenTools = []) {
  const hidden = new Set(hiddenTools)
  return toolGroups
    .map((g) => ({ ...g, tools: g.tools.filter((t) => !hidden.has(t.id)) }))
    .filter((g) => g.tools.length > 0)
}

/**
 * How many groups fit: `widths` the groups' measured widths, `button` one
 * button's width, `gap` the toolbar's column gap, `inner` its inner width and
 * `status` the status text's width when it is displayed (null when not).
 * Every group when all fit without the More button; else the most that fit
 * beside it, dropping from the end.
 */
export function fittingGroupCount({ widths, button, gap, inner, status }) {
  const shownStatus = status != null
  const needed = (n, more) => {
    let sum = 0
    for (let i = 0; i < n; i++) sum += widths[i]
    const items = n + (more ? 1 : 0) + 1 + (shownStatus ? 1 : 0)
    return sum + (more ? button : 0) + (shownStatus ? status : 0) + gap * (items - 1)
  }
  const all = widths.length
  if (needed(all, false) <= inner) return all
  let n = all - 1
  while (n > 0 && needed(n, true) > inner) n--
  return Math.max(0, n)
}
