// Block styles of a note: paragraphs and three heading levels with their
// alignment, the rule typed as "---", the line after a last table or rule,
// code blocks with optional line numbers, and the list and quote nodes with
// the page's own typing rules.
import { Extension, mergeAttributes, wrappingInputRule, textblockTypeInputRule } from '@tiptap/core'
import { Blockquote as LibraryBlockquote } from '@tiptap/extension-blockquote'
import { CodeBlock as LibraryCodeBlock } from '@tiptap/extension-code-block'
import { HardBreak as LibraryHardBreak } from '@tiptap/extension-hard-break'
import { Heading as LibraryHeading } from '@tiptap/extension-heading'
import { HorizontalRule as LibraryHorizontalRule } from '@tiptap/extension-horizontal-rule'
import { BulletList as LibraryBulletList, OrderedList as LibraryOrderedList } from '@tiptap/extension-list'
import { Paragraph as LibraryParagraph } from '@tiptap/extension-paragraph'
import { isHistoryTransaction } from '@tiptap/pm/history'
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state'
import { Decoration, DecorationSet } from '@tiptap/pm/view'
import { splitDeclarations } from './text_style.js'

// White space typed in a rule: never a line break.
const WS = '[^\\S\\r\\n]'

/** A block's alignment read back from its text-align style. */
export function alignOf(element) {
  // Read from the attribute text: pasted HTML is parsed in an inert
  // document, where computed style properties are not to be relied on.
  let value = null
  for (const declaration of splitDeclarations(element.getAttribute('style') ?? '')) {
    const colon = declaration.indexOf(':')
    if (colon > 0 && declaration.slice(0, colon).trim().toLowerCase() === 'text-align') {
      value = declaration.slice(colon + 1).trim().toLowerCase()
    }
  }
  if (value === 'center') return 'center'
  if (value === 'right' || value === 'end') return 'right'
  return null
}

const alignStyle = (align) => (align === 'center' || align === 'right' ? { style: `text-align: ${align}` } : {})

export const TextAlign = Extension.create({
  name: 'textAlign',
  addGlobalAttributes() {
    return [{
      types: ['paragraph', 'heading'],
      attributes: {
        // Written by the blocks themselves, so the style stays exactly one declaration.
        textAlign: { default: null, parseHTML: alignOf, renderHTML: () => ({}) },
      },
    }]
  },
  addCommands() {
    return {
      setTextAlign: (align) => ({ tr, dispatch }) => {
        const value = align === 'center' || align === 'right' ? align : null
        let touched = 0
        for (const { $from, $to } of tr.selection.ranges) {
          tr.doc.nodesBetween($from.pos, $to.pos, (node, pos) => {
            if (node.type.name !== 'paragraph' && node.type.name !== 'heading') return true
            touched++
            if (dispatch) tr.setNodeMarkup(pos, undefined, { ...node.attrs, textAlign: value })
            return false
          })
        }
        return touched > 0
      },
    }
  },
  addKeyboardShortcuts() {
    return {
      'Mod-Shift-l': () => this.editor.commands.setTextAlign('left'),
      'Mod-Shift-e': () => this.editor.commands.setTextAlign('center'),
      'Mod-Shift-r': () => this.editor.commands.setTextAlign('right'),
    }
  },
})

export const Paragraph = LibraryParagraph.extend({
  parseHTML: () => [{ tag: 'p' }],
  renderHTML: ({ node, HTMLAttributes }) => ['p', { ...HTMLAttributes, ...alignStyle(node.attrs.textAlign) }, 0],
  addKeyboardShortcuts() {
    return { 'Mod-Alt-0': () => this.editor.commands.setBlockStyle(0) }
  },
})

const isTarget = (node, level) => (level === 0
  ? node.type.name === 'paragraph'
  : node.type.name === 'heading' && node.attrs.level === level)

export const Heading = LibraryHeading.extend({
  addOptions() {
    return { ...this.parent?.(), levels: [1, 2, 3] }
  },
  parseHTML: () => [1, 2, 3].map((level) => ({ tag: `h${level}`, attrs: { level } })),
  renderHTML({ node, HTMLAttributes }) {
    const level = [1, 2, 3].includes(node.attrs.level) ? node.attrs.level : 1
    return [`h${level}`, { ...HTMLAttributes, ...alignStyle(node.attrs.textAlign) }, 0]
  },
  addInputRules() {
    return [textblockTypeInputRule({
      find: new RegExp(`^(#{1,3})${WS}$`),
      type: this.type,
      getAttributes: (match) => ({ level: match[1].length }),
    })]
  },
  addKeyboardShortcuts() {
    const toggle = (level) => () => {
      const { $from } = this.editor.state.selection
      const already = isTarget($from.parent, level)
      return this.editor.commands.setBlockStyle(already ? 0 : level)
    }
    return { 'Mod-Alt-1': toggle(1), 'Mod-Alt-2': toggle(2), 'Mod-Alt-3': toggle(3) }
  },
  addCommands() {
    return {
      setBlockStyle: (level) => ({ tr, state, dispatch }) => {
        const blocks = []
        let change = false
        for (const { $from, $to } of tr.selection.ranges) {
          tr.doc.nodesBetween($from.pos, $to.pos, (node, pos) => {
            if (!node.isTextblock) return true
            blocks.push({ pos, align: node.attrs.textAlign ?? null })
            if (!isTarget(node, level)) change = true
            return false
          })
        }
        if (!change) return true
        if (!dispatch) return true
        const type = level === 0 ? state.schema.nodes.paragraph : state.schema.nodes.heading
        const attrs = level === 0 ? {} : { level }
        const start = tr.steps.length
        for (const { $from, $to } of tr.selection.ranges) tr.setBlockType($from.pos, $to.pos, type, attrs)
        const mapping = tr.mapping.slice(start)
        for (const { pos, align } of blocks) {
          const at = mapping.map(pos)
          const node = tr.doc.nodeAt(at)
          if (node && (node.type.name === 'paragraph' || node.type.name === 'heading') && align) {
            tr.setNodeMarkup(at, undefined, { ...node.attrs, textAlign: align })
          }
        }
        return true
      },
    }
  },
})

export const HorizontalRule = LibraryHorizontalRule.extend({
  addInputRules: () => [],
  addCommands() {
    return {
      ...this.parent?.(),
      dashesToRule: () => ({ state, tr, dispatch }) => {
        const { selection } = tr
        if (!selection.empty) return false
        const { $from } = selection
        const para = $from.parent
        if (para.type.name !== 'paragraph' || para.content.size !== 3 || para.textContent !== '---') return false
        if ($from.parentOffset !== para.content.size) return false
        const { horizontalRule, paragraph } = state.schema.nodes
        const parent = $from.node(-1)
        const index = $from.index(-1)
        if (!parent.canReplaceWith(index, index + 1, horizontalRule)) return false
        if (dispatch) {
          const marks = tr.storedMarks ?? $from.marks()
          const start = $from.before()
          tr.replaceWith(start, $from.after(), [horizontalRule.create(), paragraph.create()])
          tr.setSelection(TextSelection.create(tr.doc, start + 2))
          if (marks.length) tr.setStoredMarks(marks)
          tr.scrollIntoView()
        }
        return true
      },
    }
  },
})

export const RuleOnEnter = Extension.create({
  name: 'ruleOnEnter',
  priority: 101,
  addKeyboardShortcuts() {
    return { Enter: () => this.editor.commands.dashesToRule() }
  },
})

/** The Enter that makes a new line, as the capture box uses it. */
export function enterKeyChain(editor) {
  return editor.commands.first(({ commands }) => [
    () => commands.dashesToRule(),
    () => commands.newlineInCode(),
    () => commands.splitListItem('taskItem'),
    () => commands.splitListItem('listItem'),
    () => commands.createParagraphNear(),
    () => commands.liftEmptyBlock(),
    () => commands.splitBlock(),
  ])
}

export const LineAfterLastBlock = Extension.create({
  name: 'lineAfterLastBlock',
  addProseMirrorPlugins() {
    return [new Plugin({
      key: new PluginKey('quilloryLineAfterLastBlock'),
      appendTransaction(transactions, _old, state) {
        if (!transactions.some((t) => t.docChanged && !isHistoryTransaction(t))) return null
        const last = state.doc.lastChild
        if (!last || (last.type.name !== 'table' && last.type.name !== 'horizontalRule')) return null
        return state.tr.insert(state.doc.content.size, state.schema.nodes.paragraph.create())
      },
    })]
  },
})

export const HardBreak = LibraryHardBreak.extend({
  addKeyboardShortcuts() {
    return {
      'Shift-Enter': () => this.editor.commands.setHardBreak(),
      // Editors that finish on Ctrl+Enter use it (ahead of this keymap);
      // here it inserts nothing, not even the paragraph after a code block
      // that the library's own keymap would add.
      'Mod-Enter': () => true,
    }
  },
})

export const CodeBlock = LibraryCodeBlock.extend({
  addAttributes: () => ({}),
  parseHTML: () => [{ tag: 'pre', preserveWhitespace: 'full' }],
  renderHTML: ({ HTMLAttributes }) => ['pre', HTMLAttributes, ['code', 0]],
})

export const CodeNumbers = Extension.create({
  name: 'codeNumbers',
  addGlobalAttributes() {
    return [{
      types: ['codeBlock'],
      attributes: {
        lineNumbers: {
          default: false,
          parseHTML: (el) => el.classList.contains('code-numbered'),
          renderHTML: (attrs) => (attrs.lineNumbers ? { class: 'code-numbered' } : {}),
        },
      },
    }]
  },
  addProseMirrorPlugins() {
    const numbersFor = (doc) => {
      const decorations = []
      doc.descendants((node, pos) => {
        if (node.type.name !== 'codeBlock') return !node.isTextblock
        if (!node.attrs.lineNumbers) return false
        let line = 1
        decorations.push(lineWidget(pos + 1, line))
        const text = node.textContent
        for (let i = 0; i < text.length; i++) {
          if (text[i] === '\n') decorations.push(lineWidget(pos + 2 + i, ++line))
        }
        return false
      })
      return DecorationSet.create(doc, decorations)
    }
    return [new Plugin({
      key: new PluginKey('quilloryCodeNumbers'),
      state: {
        init: (_, state) => numbersFor(state.doc),
        apply: (tr, old) => (tr.docChanged ? numbersFor(tr.doc) : old),
      },
      props: { decorations(state) { return this.getState(state) } },
    })]
  },
})

function lineWidget(pos, number) {
  return Decoration.widget(pos, () => {
    const span = document.createElement('span')
    span.className = 'code-line-number'
    span.setAttribute('aria-hidden', 'true')
    span.setAttribute('contenteditable', 'false')
    span.textContent = String(number)
    return span
  }, { side: -1, key: `ln-${number}` })
}

export const OrderedList = LibraryOrderedList.extend({
  addAttributes: () => ({}),
  renderHTML: ({ HTMLAttributes }) => ['ol', mergeAttributes(HTMLAttributes), 0],
  addInputRules() {
    return [wrappingInputRule({ find: new RegExp(`^(\\d+)\\.${WS}$`), type: this.type, joinPredicate: () => false })]
  },
})

export const BulletList = LibraryBulletList.extend({
  addInputRules() {
    return [wrappingInputRule({ find: new RegExp(`^${WS}*([-+*])${WS}$`), type: this.type })]
  },
})

export const Blockquote = LibraryBlockquote.extend({
  addInputRules() {
    return [wrappingInputRule({ find: new RegExp(`^${WS}*>${WS}$`), type: this.type })]
  },
})
