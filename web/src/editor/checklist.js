// Checklists: written as a plain `ul` whose items begin with a checkbox, so
// the body stays readable anywhere; shown with a real, named checkbox.
import { mergeAttributes, wrappingInputRule } from '@tiptap/core'
import { TaskItem as LibraryTaskItem, TaskList as LibraryTaskList } from '@tiptap/extension-list'

const isCheckbox = (node) => node?.nodeType === 1 && node.tagName === 'INPUT'
  && (node.getAttribute('type') ?? '').toLowerCase() === 'checkbox'

/** The item's leading checkbox, skipping white-space text before it. */
function leadingCheckbox(li) {
  for (let child = li.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 3 && !/\S/.test(child.data)) continue
    return isCheckbox(child) ? child : null
  }
  return null
}

export function isChecklist(ul) {
  const first = [...ul.children].find((c) => c.tagName === 'LI')
  return !!first && leadingCheckbox(first) !== null
}

// The item's content without its checkbox and the space after it.
function itemContent(li) {
  const copy = li.cloneNode(true)
  const box = leadingCheckbox(copy)
  if (box) {
    while (copy.firstChild !== box) copy.firstChild.remove()
    const next = box.nextSibling
    box.remove()
    if (next?.nodeType === 3) next.data = next.data.replace(/^\s+/, '')
  }
  return copy
}

export const TaskList = LibraryTaskList.extend({
  parseHTML: () => [{ tag: 'ul', priority: 100, getAttrs: (el) => (isChecklist(el) ? null : false) }],
  renderHTML: () => ['ul', 0],
})

export const EMPTY_ITEM_NAME = 'Empty checklist item'

const checkboxName = (node) => node.firstChild?.textContent.trim() || EMPTY_ITEM_NAME

export const TaskItem = LibraryTaskItem.extend({
  addOptions() {
    return { ...this.parent?.(), nested: true }
  },
  addAttributes() {
    return { checked: { default: false, keepOnSplit: false, parseHTML: (el) => !!leadingCheckbox(el)?.hasAttribute('checked'), renderHTML: () => ({}) } }
  },
  parseHTML() {
    return [{ tag: 'li', context: 'taskList/', priority: 100, contentElement: itemContent }]
  },
  renderHTML({ node, HTMLAttributes }) {
    const li = document.createElement('li')
    for (const [k, v] of Object.entries(mergeAttributes(HTMLAttributes))) li.setAttribute(k, v)
    const box = document.createElement('input')
    box.setAttribute('type', 'checkbox')
    if (node.attrs.checked) box.setAttribute('checked', '')
    li.append(box, document.createTextNode(' '))
    return { dom: li, contentDOM: li }
  },
  addInputRules() {
    return [wrappingInputRule({
      // "[", then one of a space, "x" or "(" or nothing, then "]": a box, ticked by "x".
      find: /^\s*(\[([( x])?\])\s$/,
      type: this.type,
      getAttributes: (match) => ({ checked: match[match.length - 1] === 'x' }),
    })]
  },
  addNodeView() {
    return ({ node, getPos, editor }) => {
      let current = node
      const li = document.createElement('li')
      li.className = 'task-item'
      const label = document.createElement('label')
      label.contentEditable = 'false'
      const box = document.createElement('input')
      box.type = 'checkbox'
      box.addEventListener('mousedown', (e) => e.preventDefault())
      box.addEventListener('change', () => {
        if (!editor.isEditable) { box.checked = current.attrs.checked; return }
        const pos = getPos()
        if (typeof pos !== 'number') return
        editor.chain().command(({ tr }) => {
          tr.setNodeMarkup(pos, undefined, { ...current.attrs, checked: box.checked })
          return true
        }).run()
      })
      label.append(box)
      const content = document.createElement('div')
      li.append(label, content)
      const sync = () => {
        box.checked = !!current.attrs.checked
        box.setAttribute('aria-label', checkboxName(current))
        li.classList.toggle('is-checked', !!current.attrs.checked)
      }
      sync()
      return {
        dom: li,
        contentDOM: content,
        update(next) {
          if (next.type !== current.type) return false
          current = next
          sync()
          return true
        },
      }
    }
  },
})
