// The page's table nodes and their editing rules on top of the published
// ProseMirror table commands: cell spans stay within 64, short rows gain
// the cells they lack, and the row and column commands say "no" exactly
// when they would do nothing (so menus can show them disabled).
import { Extension, Node, mergeAttributes } from '@tiptap/core'
import { EditorState, Plugin, PluginKey, TextSelection } from '@tiptap/pm/state'
import {
  CellSelection, TableMap, addColumnAfter, addColumnBefore, addRowAfter, addRowBefore, deleteColumn,
  deleteRow, deleteTable, goToNextCell, isInTable, mergeCells, selectedRect, splitCell, tableEditing as
  publishedTableEditing, toggleHeaderRow,
} from '@tiptap/pm/tables'

export const MAX_SPAN = 64

/** A colspan or rowspan attribute: 2 to 64 written in digits, else 1. */
export function readSpan(value) {
  if (typeof value !== 'string' || !/^[0-9]+$/.test(value)) return 1
  const n = Number(value)
  return n >= 2 && n <= MAX_SPAN ? n : 1
}

const cellAttributes = () => ({
  colspan: {
    default: 1,
    parseHTML: (el) => readSpan(el.getAttribute('colspan')),
    renderHTML: (attrs) => (attrs.colspan > 1 ? { colspan: String(attrs.colspan) } : {}),
  },
  rowspan: {
    default: 1,
    parseHTML: (el) => readSpan(el.getAttribute('rowspan')),
    renderHTML: (attrs) => (attrs.rowspan > 1 ? { rowspan: String(attrs.rowspan) } : {}),
  },
  colwidth: { default: null, parseHTML: () => null, renderHTML: () => ({}) },
})

export const Table = Node.create({
  name: 'table',
  content: 'tableRow+',
  group: 'block',
  isolating: true,
  tableRole: 'table',
  parseHTML: () => [{ tag: 'table' }],
  renderHTML: ({ HTMLAttributes }) => ['table', mergeAttributes(HTMLAttributes), ['tbody', 0]],
})

export const TableRow = Node.create({
  name: 'tableRow',
  content: '(tableCell | tableHeader)*',
  tableRole: 'row',
  parseHTML: () => [{ tag: 'tr' }],
  renderHTML: ({ HTMLAttributes }) => ['tr', mergeAttributes(HTMLAttributes), 0],
})

// Plain and header cells differ only in name, role and tag.
const cellNode = (name, tableRole, tag) => Node.create({
  name,
  content: 'block+',
  isolating: true,
  tableRole,
  addAttributes: cellAttributes,
  parseHTML: () => [{ tag }],
  renderHTML: ({ HTMLAttributes }) => [tag, mergeAttributes(HTMLAttributes), 0],
})

export const TableCell = cellNode('tableCell', 'cell', 'td')
export const TableHeader = cellNode('tableHeader', 'header_cell', 'th')

export const tableNodes = [Table, TableRow, TableCell, TableHeader]

const TABLE_NAMES = ['table', 'tableRow', 'tableCell', 'tableHeader']
const isCell = (node) => node.type.name === 'tableCell' || node.type.name === 'tableHeader'

// Whether a new row at `index` (or a column, `byColumn`) would widen a cell
// that already spans MAX_SPAN rows (columns).
function cutsFullSpan(state, index, byColumn) {
  const rect = selectedRect(state)
  const { map, table } = rect
  const lines = byColumn ? map.height : map.width
  const limit = byColumn ? map.width : map.height
  if (index <= 0 || index >= limit) return false
  for (let i = 0; i < lines; i++) {
    const here = byColumn ? map.map[i * map.width + index] : map.map[index * map.width + i]
    const before = byColumn ? map.map[i * map.width + index - 1] : map.map[(index - 1) * map.width + i]
    if (here !== before) continue
    const cell = table.nodeAt(here)
    if ((byColumn ? cell.attrs.colspan : cell.attrs.rowspan) >= MAX_SPAN) return true
  }
  return false
}

function guarded(check, command) {
  return () => ({ state, dispatch }) => {
    try {
      if (!isInTable(state) || !check(state)) return false
    } catch {
      return false
    }
    return command(state, dispatch)
  }
}

const always = () => true
const rowIndex = (before) => (state) => {
  const rect = selectedRect(state)
  return !cutsFullSpan(state, before ? rect.top : rect.bottom, false)
}
const columnIndex = (before) => (state) => {
  const rect = selectedRect(state)
  return !cutsFullSpan(state, before ? rect.left : rect.right, true)
}
const notEveryRow = (state) => {
  const rect = selectedRect(state)
  return !(rect.top === 0 && rect.bottom === rect.map.height)
}
const notEveryColumn = (state) => {
  const rect = selectedRect(state)
  return !(rect.left === 0 && rect.right === rect.map.width)
}
const smallCellSelection = (state) => {
  if (!(state.selection instanceof CellSelection)) return false
  const rect = selectedRect(state)
  return rect.right - rect.left <= MAX_SPAN && rect.bottom - rect.top <= MAX_SPAN
}
const togglingChanges = (state) => {
  const snapshot = EditorState.create({ doc: state.doc, selection: state.selection })
  let changed = false
  toggleHeaderRow(snapshot, (tr) => { changed = tr.docChanged })
  return changed
}

/** Whether the selection is in a table whose first row is header cells only. */
export function headerRowOn(state) {
  if (!isInTable(state)) return false
  try {
    const { table } = selectedRect(state)
    const first = table.firstChild
    let all = first.childCount > 0
    first.forEach((cell) => { if (cell.type.name !== 'tableHeader') all = false })
    return all
  } catch {
    return false
  }
}

function tableSpanLimit() {
  return new Plugin({
    key: new PluginKey('quilloryTableSpanLimit'),
    filterTransaction(tr) {
      if (!tr.docChanged) return true
      let ok = true
      tr.doc.descendants((node) => {
        if (!ok || node.isTextblock) return false
        if (isCell(node) && (node.attrs.colspan > MAX_SPAN || node.attrs.rowspan > MAX_SPAN)) ok = false
        return ok
      })
      return ok
    },
  })
}

// Calls `f(node, pos)` for the nodes of `doc` that are not shared with `old`,
// going into a node only when `f` does not answer false. A transaction keeps
// every block it leaves alone, so a keystroke visits a handful of nodes
// whatever the length of the note.
function changedDescendants(old, doc, offset, f) {
  let j = 0
  for (let i = 0; i < doc.childCount; i++) {
    const child = doc.child(i)
    let shared = false
    for (let scan = j, end = Math.min(old.childCount, i + 3); scan < end; scan++) {
      if (old.child(scan) === child) { j = scan + 1; shared = true; break }
    }
    if (!shared && f(child, offset) !== false) {
      if (j < old.childCount && old.child(j).sameMarkup(child)) changedDescendants(old.child(j), child, offset + 1, f)
      else child.nodesBetween(0, child.content.size, f, offset + 1)
    }
    offset += child.nodeSize
  }
}

// Whether the document has been walked whole: a note's first content comes
// without a transaction, so its first change looks at every table.
const rowRepairKey = new PluginKey('quilloryTableRowRepair')

function tableRowRepair() {
  return new Plugin({
    key: rowRepairKey,
    state: {
      init: () => false,
      apply: (tr, walked) => walked || tr.docChanged,
    },
    appendTransaction(transactions, old, state) {
      if (!transactions.some((t) => t.docChanged)) return null
      const fixes = []
      const visit = (node, pos) => {
        if (node.isTextblock) return false
        if (node.type.name !== 'table') return true
        const map = TableMap.get(node)
        const missing = new Map()
        for (const p of map.problems ?? []) {
          if (p.type === 'missing') missing.set(p.row, (missing.get(p.row) ?? 0) + p.n)
        }
        let rowPos = pos + 1
        node.forEach((row, _offset, index) => {
          const n = missing.get(index)
          if (n) {
            const type = row.lastChild?.type ?? state.schema.nodes.tableCell
            fixes.push({ at: rowPos + row.nodeSize - 1, cells: Array.from({ length: n }, () => type.createAndFill()) })
          }
          rowPos += row.nodeSize
        })
        return false
      }
      if (rowRepairKey.getState(old)) changedDescendants(old.doc, state.doc, 0, visit)
      else state.doc.descendants(visit)
      if (fixes.length === 0) return null
      fixes.sort((a, b) => b.at - a.at)
      const tr = state.tr
      for (const fix of fixes) tr.insert(fix.at, fix.cells)
      return tr
    },
  })
}

function keepCellSelectionOnRightClick() {
  return new Plugin({
    key: new PluginKey('quilloryTableRightClick'),
    props: {
      handleDOMEvents: {
        mousedown(view, event) {
          if (event.button !== 2 || !view.hasFocus()) return false
          const { selection } = view.state
          if (!(selection instanceof CellSelection)) return false
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY })
          if (!at) return false
          let inside = false
          selection.forEachCell((cell, pos) => {
            if (at.pos > pos && at.pos < pos + cell.nodeSize) inside = true
          })
          if (inside) {
            event.preventDefault()
            return true
          }
          return false
        },
      },
    },
  })
}

export const TableEditing = Extension.create({
  name: 'tableEditing',
  priority: 101,

  // Gives the four table nodes the roles the published commands look for.
  extendNodeSchema(extension) {
    return extension.config.tableRole ? { tableRole: extension.config.tableRole } : {}
  },

  addProseMirrorPlugins() {
    return [
      tableRowRepair(),
      publishedTableEditing({ allowTableNodeSelection: false }),
      tableSpanLimit(),
      keepCellSelectionOnRightClick(),
    ]
  },

  addCommands() {
    return {
      insertTable: () => ({ state, tr, dispatch }) => {
        const nodes = state.schema.nodes
        if (TABLE_NAMES.some((n) => !nodes[n]) || isInTable(state)) return false
        if (dispatch) {
          const row = (type) => nodes.tableRow.create(null, [0, 1, 2].map(() => type.createAndFill()))
          const table = nodes.table.create(null, [row(nodes.tableHeader), row(nodes.tableCell), row(nodes.tableCell)])
          const from = tr.selection.from
          tr.replaceSelectionWith(table)
          // The first cell's text: the table's start, then row, cell and paragraph.
          const tableStart = tr.mapping.map(from, -1)
          let found = null
          tr.doc.nodesBetween(tableStart, tr.doc.content.size, (node, pos) => {
            if (found === null && node.type === nodes.table) { found = pos; return false }
            return found === null
          })
          if (found !== null) tr.setSelection(TextSelection.near(tr.doc.resolve(found + 4)))
          tr.scrollIntoView()
        }
        return true
      },
      addRowBefore: guarded(rowIndex(true), addRowBefore),
      addRowAfter: guarded(rowIndex(false), addRowAfter),
      addColumnBefore: guarded(columnIndex(true), addColumnBefore),
      addColumnAfter: guarded(columnIndex(false), addColumnAfter),
      deleteRow: guarded(notEveryRow, deleteRow),
      deleteColumn: guarded(notEveryColumn, deleteColumn),
      deleteTable: guarded(always, deleteTable),
      mergeCells: guarded(smallCellSelection, mergeCells),
      splitCell: () => ({ state, dispatch }) => splitCell(state, dispatch),
      toggleHeaderRow: guarded(togglingChanges, toggleHeaderRow),
      goToNextCell: () => ({ state, dispatch }) => goToNextCell(1)(state, dispatch),
      goToPreviousCell: () => ({ state, dispatch }) => goToNextCell(-1)(state, dispatch),
    }
  },

  addKeyboardShortcuts() {
    return {
      Tab: () => {
        if (!isInTable(this.editor.state)) return false
        if (this.editor.commands.goToNextCell()) return true
        return this.editor.chain().addRowAfter().goToNextCell().run()
      },
      'Shift-Tab': () => isInTable(this.editor.state) && this.editor.commands.goToPreviousCell(),
    }
  },
})

/**
 * The HTML without tables that hold no cell at all: such a table parses to
 * a row with nothing in it, which draws nothing and leaves no place to type.
 */
export function withoutCelllessTables(html) {
  if (!/<table/i.test(html ?? '')) return html
  const dom = new globalThis.DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html')
  let changed = false
  for (const table of dom.body.querySelectorAll('table')) {
    if (table.isConnected && !table.querySelector('td, th')) { table.remove(); changed = true }
  }
  return changed ? dom.body.innerHTML : html
}
