// The link mark of a note: only http, https and mailto targets, nothing but
// href written, never opened by a click inside the app's own web view.
import { Extension } from '@tiptap/core'
import { Link as LibraryLink } from '@tiptap/extension-link'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import { openLinkDialogFor } from './focus_tracker.js'
import { autolinkAllowed, safeLinkHref } from './links.js'

export const Link = LibraryLink.extend({
  addAttributes() {
    return { href: { default: null, parseHTML: (el) => safeLinkHref(el.getAttribute('href')) } }
  },
  parseHTML() {
    return [{ tag: 'a[href]', getAttrs: (el) => (safeLinkHref(el.getAttribute('href')) ? null : false) }]
  },
  renderHTML({ mark }) {
    return ['a', { href: safeLinkHref(mark.attrs.href) ?? '' }, 0]
  },
  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      // A link in a note never takes the app's web view anywhere.
      new Plugin({
        key: new PluginKey('quilloryLinkNoNavigation'),
        props: {
          handleDOMEvents: {
            click(_view, event) {
              if (event.target?.closest?.('a[href]')) event.preventDefault()
              return false
            },
            auxclick(_view, event) {
              if (event.target?.closest?.('a[href]')) event.preventDefault()
              return false
            },
          },
        },
      }),
    ]
  },
}).configure({
  openOnClick: false,
  enableClickSelection: false,
  HTMLAttributes: { target: null, rel: null, class: null },
  isAllowedUri: (url) => !!safeLinkHref(url),
  shouldAutoLink: autolinkAllowed,
})

export const LinkShortcut = Extension.create({
  name: 'linkShortcut',
  addKeyboardShortcuts() {
    return { 'Mod-Shift-k': () => openLinkDialogFor(this.editor) }
  },
})
