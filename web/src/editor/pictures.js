// Pictures in note bodies: blocks that point at a picture the back end keeps
// under the hash of its bytes, added by pasting files or by the picture
// picker or dropping files, checked before their bytes are sent, and queued so that a save can
// wait for them and a cleared editor can cancel them.
import { Extension } from '@tiptap/core'
import { Image as LibraryImage } from '@tiptap/extension-image'
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state'
import { CellSelection } from '@tiptap/pm/tables'
import { attachmentUrl } from '../shell/bridge.js'
import { attachmentAdd, attachmentPickImage } from '../shell/commands.js'

export const PICTURE_LIMIT_BYTES = 26214400
export const PICTURE_TYPES = Object.freeze(['image/png', 'image/jpeg', 'image/gif', 'image/webp'])
export const PICTURE_TOO_LARGE = 'That picture is over 25 MB, which is the most a note keeps.'
export const PICTURE_WRONG_TYPE = 'A note keeps PNG, JPEG, GIF and WebP pictures, and that file is none of them.'
export const PICTURE_CUT = 'That picture is on the clipboard for Quillory only. Paste it into another app and just the text arrives.'
export const PICTURE_AWAY = 'Picture on another PC'
export const PICTURE_INSERTED_META = 'quilloryPictureInserted'

const ATTACHMENT_SRC = /^attachment:\/\/([0-9a-f]{64})$/

export function attachmentHashOf(src) {
  const m = typeof src === 'string' ? ATTACHMENT_SRC.exec(src) : null
  return m ? m[1] : null
}

/** Why a file cannot go into a note (size first, then type), or null. */
export function pictureProblem(file) {
  if (file.size > PICTURE_LIMIT_BYTES) return PICTURE_TOO_LARGE
  if (!PICTURE_TYPES.includes(file.type)) return PICTURE_WRONG_TYPE
  return null
}

const storeOf = (editor) => editor.storage.pastedPictures

export function picturesPending(editor) {
  return storeOf(editor).adding.size > 0
}

/** Resolves once no addition is under way, waiting again for any started meanwhile. */
export async function waitForPictures(editor) {
  const store = storeOf(editor)
  while (store.adding.size > 0) await Promise.allSettled([...store.adding])
}

/** Holds finished additions back until the returned release is called. */
export function holdPictureInsertion(editor) {
  const store = storeOf(editor)
  let release
  const hold = new Promise((resolve) => { release = resolve })
  store.held = hold
  return () => {
    if (store.held === hold) store.held = null
    release()
  }
}

/** Cancels every addition under way: nothing of them is inserted or reported. */
export function dropPendingPictures(editor) {
  storeOf(editor).drops++
}

function track(editor, work) {
  const store = storeOf(editor)
  const run = work(store.drops)
  store.adding.add(run)
  run.finally(() => store.adding.delete(run))
  return run
}

async function insertPicture(editor, hash, drops) {
  const store = storeOf(editor)
  while (store.held) await store.held
  if (editor.isDestroyed || store.drops !== drops) return
  editor.chain().focus().command(({ tr, state, dispatch }) => {
    const node = state.schema.nodes.image.create({ src: `attachment://${hash}` })
    if (!dispatch) return true
    tr.replaceSelectionWith(node, false)
    let imagePos = null
    tr.doc.descendants((n, pos) => {
      if (imagePos !== null) return false
      if (n === node) imagePos = pos
      return true
    })
    if (imagePos === null) return true
    const after = imagePos + node.nodeSize
    const $after = tr.doc.resolve(after)
    if (!$after.nodeAfter?.isTextblock) {
      const paragraph = state.schema.nodes.paragraph.create()
      if ($after.parent.canReplaceWith($after.index(), $after.index(), paragraph.type)) tr.insert(after, paragraph)
    }
    tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after + 1, tr.doc.content.size))))
    tr.setMeta(PICTURE_INSERTED_META, true)
    tr.scrollIntoView()
    return true
  }).run()
}

/** Checks, adds and inserts files in order; the first refused file stops the run. */
export function insertPictureFiles(editor, files, report) {
  return track(editor, async (drops) => {
    const cancelled = () => editor.isDestroyed || storeOf(editor).drops !== drops
    for (const file of files) {
      if (cancelled()) return
      const problem = pictureProblem(file)
      if (problem) { report(problem); return }
      let picture
      try {
        picture = await attachmentAdd(new Uint8Array(await file.arrayBuffer()))
      } catch (error) {
        if (!cancelled()) report(error.message ?? String(error))
        return
      }
      await insertPicture(editor, picture.hash, drops)
    }
  })
}

/** Opens the system picture dialog and inserts the chosen picture. */
export function pickPicture(editor, report) {
  return track(editor, async (drops) => {
    let picture
    try {
      picture = await attachmentPickImage()
    } catch (error) {
      if (!editor.isDestroyed && storeOf(editor).drops === drops) report(error.message)
      return
    }
    if (picture) await insertPicture(editor, picture.hash, drops)
  })
}

const SVG = 'http://www.w3.org/2000/svg'

function pictureIcon() {
  const svg = document.createElementNS(SVG, 'svg')
  for (const [k, v] of Object.entries({
    viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', 'stroke-width': '2',
    'stroke-linecap': 'round', 'stroke-linejoin': 'round', class: 'icon icon-sm', 'aria-hidden': 'true',
  })) svg.setAttribute(k, v)
  for (const [tag, attrs] of [
    ['rect', { width: '18', height: '18', x: '3', y: '3', rx: '2', ry: '2' }],
    ['circle', { cx: '9', cy: '9', r: '2' }],
    ['path', { d: 'm21 15-3.086-3.086a2 2 0 0 0-2.828 0L6 21' }],
  ]) {
    const el = document.createElementNS(SVG, tag)
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v)
    svg.append(el)
  }
  return svg
}

function awayPlaceholder() {
  const span = document.createElement('span')
  span.className = 'pic-away'
  span.setAttribute('role', 'img')
  span.setAttribute('aria-label', PICTURE_AWAY)
  span.append(pictureIcon(), document.createTextNode(PICTURE_AWAY))
  return span
}

export const Picture = LibraryImage.extend({
  addOptions() {
    return { ...this.parent?.(), inline: false, allowBase64: false, HTMLAttributes: {}, away: new Set() }
  },
  addAttributes() {
    return { src: { default: null, parseHTML: (el) => el.getAttribute('src') } }
  },
  parseHTML() {
    return [{ tag: 'img[src]', getAttrs: (el) => (attachmentHashOf(el.getAttribute('src')) ? null : false) }]
  },
  renderHTML({ node }) {
    return ['img', { src: node.attrs.src }]
  },
  addInputRules() {
    return []
  },
  addNodeView() {
    const away = this.options.away
    return ({ node, editor }) => {
      let current = node
      let isAway = null
      const dom = document.createElement('div')
      dom.className = 'pic'
      const draw = () => {
        const hash = attachmentHashOf(current.attrs.src)
        isAway = !!hash && away.has(hash)
        dom.replaceChildren()
        if (isAway) { dom.append(awayPlaceholder()); return }
        const img = document.createElement('img')
        img.alt = 'Picture'
        img.draggable = false
        img.addEventListener('load', () => {
          if (!editor.isDestroyed && editor.isFocused) editor.commands.scrollIntoView()
        })
        img.src = hash ? attachmentUrl(hash) : ''
        dom.append(img)
      }
      draw()
      return {
        dom,
        update(next) {
          if (next.type !== current.type) return false
          const hash = attachmentHashOf(next.attrs.src)
          const nowAway = !!hash && away.has(hash)
          const changed = next.attrs.src !== current.attrs.src || nowAway !== isAway
          current = next
          if (changed) draw()
          return true
        },
      }
    }
  },
})

const blankText = (text) => !/\S/.test(text ?? '')

export const PastedPictures = Extension.create({
  name: 'pastedPictures',
  priority: 102,
  addOptions: () => ({ report: () => {} }),
  addStorage: () => ({ adding: new Set(), held: null, drops: 0 }),
  addProseMirrorPlugins() {
    const editor = this.editor
    const report = (text) => this.options.report(text)
    return [new Plugin({
      key: new PluginKey('quilloryPastedPictures'),
      props: {
        handlePaste(view, event) {
          const data = event.clipboardData
          const files = data ? [...data.files] : []
          if (files.length === 0 || !blankText(data.getData('text/plain'))) return false
          event.preventDefault()
          const { selection } = view.state
          if (selection instanceof CellSelection) {
            const $head = selection.$headCell
            const cellEnd = $head.pos + $head.nodeAfter.nodeSize - 1
            view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(cellEnd), -1)))
          }
          insertPictureFiles(editor, files, report)
          return true
        },
        // Files dropped from the desktop go in where they were let go, by
        // the same rules as pasted ones; a drag inside the note is the editor's.
        handleDrop(view, event, _slice, moved) {
          const files = !moved && event.dataTransfer ? [...event.dataTransfer.files] : []
          if (files.length === 0) return false
          event.preventDefault()
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY })
          if (at) view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(at.pos))))
          insertPictureFiles(editor, files, report)
          return true
        },
      },
    })]
  },
})

export const CutPictures = Extension.create({
  name: 'cutPictures',
  addOptions: () => ({ report: () => {} }),
  addProseMirrorPlugins() {
    const report = (text) => this.options.report(text)
    return [new Plugin({
      key: new PluginKey('quilloryCutPictures'),
      props: {
        handleDOMEvents: {
          cut(view) {
            const { from, to } = view.state.selection
            let picture = false
            view.state.doc.nodesBetween(from, to, (node) => {
              if (node.type.name === 'image') picture = true
              return !picture
            })
            if (picture) report(PICTURE_CUT)
            return false
          },
        },
      },
    })]
  },
})
