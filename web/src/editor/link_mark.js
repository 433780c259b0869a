// The link mark of a note: only http, https and mailto targets, nothing but
// href written, never opened by a click (the page blocks link navigation
// in notes; see shell/boot.js).
import { Extension } from '@tiptap/core'
import { Link as LibraryLink } from '@tiptap/extension-link'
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
