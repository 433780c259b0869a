// The user's editor preferences and how they reach an editor.
import { useEffect } from 'react'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { defaultTextStyle } from './typing.js'

export const editorPreferenceDefaults = Object.freeze({
  fontFace: '', fontSize: 15, hiddenTools: [], spellCheck: true, smartTypography: true,
})

export const editorToolIds = Object.freeze([
  ['undo', 'Undo'], ['redo', 'Redo'], ['face', 'Font face'], ['textStyle', 'Text style'], ['smaller', 'Smaller text'],
  ['size', 'Font size'], ['larger', 'Larger text'], ['bold', 'Bold'], ['italic', 'Italic'], ['underline', 'Underline'],
  ['strike', 'Strikethrough'], ['subscript', 'Subscript'], ['superscript', 'Superscript'], ['textCase', 'Text case'],
  ['alignment', 'Alignment'], ['bulletList', 'Bullet list'], ['orderedList', 'Numbered list'], ['taskList', 'Checklist'],
  ['link', 'Link'], ['code', 'Inline code'], ['codeBlock', 'Code block'], ['blockquote', 'Quote'], ['image', 'Image'],
  ['table', 'Table'], ['divider', 'Divider'], ['textColor', 'Text color'], ['highlight', 'Highlight'],
  ['clear', 'Clear formatting'],
].map(([id, name]) => Object.freeze({ id, name })))

/** The editor preferences, the defaults until they are read. */
export function useEditorPreferences() {
  const { read } = useQuery(reads.editorPreferences(), ['settings'])
  return read.status === 'ready' ? { ...editorPreferenceDefaults, ...read.value } : editorPreferenceDefaults
}

/** Applies the preferences to an editor; `capture` editors also take the default face and size. */
export function useTypingPreferences(editor, capture) {
  const prefs = useEditorPreferences()
  const { spellCheck, smartTypography, fontFace, fontSize } = prefs
  useEffect(() => {
    if (!editor || editor.isDestroyed) return
    const storage = editor.storage.typingPreferences
    Object.assign(storage, { spellCheck, smartTypography, capture: !!capture, fontFace, fontSize })
    const tr = editor.state.tr.setMeta('addToHistory', false)
    if (capture && editor.isEmpty) {
      const style = defaultTextStyle(editor.schema, storage)
      tr.setStoredMarks(style ? [style] : [])
    }
    // A transaction makes the view read its attributes (spell check) again.
    editor.view.dispatch(tr)
  }, [editor, capture, spellCheck, smartTypography, fontFace, fontSize])
  return prefs
}
