// The floor of the memory figures: what any page built on the libraries the
// notes page must use costs at rest. React renders one rich-text editor with
// the editor extensions the notes page loads (tables, task lists, pictures,
// text style, search); nothing of the program's own page is in it.
import { createRoot } from 'react-dom/client'
import { EditorContent, useEditor } from '@tiptap/react'
import StarterKit from '@tiptap/starter-kit'
import { Image } from '@tiptap/extension-image'
import { Subscript } from '@tiptap/extension-subscript'
import { Superscript } from '@tiptap/extension-superscript'
import { TextStyle } from '@tiptap/extension-text-style'
import { TaskItem, TaskList } from '@tiptap/extension-list'
import { tableEditing, tableNodes } from '@tiptap/pm/tables'
import { search } from 'prosemirror-search'

// Loaded as the notes page loads them, though this editor has no table or
// search of its own.
window.floorModules = [tableEditing, tableNodes, search]

function Floor() {
  const editor = useEditor({
    extensions: [StarterKit, Image, Subscript, Superscript, TextStyle, TaskList, TaskItem],
    content: '<p></p>',
  })
  return (
    <main>
      <h1>Notes</h1>
      <EditorContent editor={editor} />
    </main>
  )
}

createRoot(document.getElementById('root')).render(<Floor />)
