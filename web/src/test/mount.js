// A React root on a fresh element in the test document, and its removal.
import { act } from 'react'
import { createRoot } from 'react-dom/client'

export function mountRoot(id) {
  const container = document.createElement('div')
  if (id) container.id = id
  document.body.append(container)
  const root = createRoot(container)
  return {
    container,
    root,
    unmount: async () => {
      await act(async () => root.unmount())
      container.remove()
    },
  }
}
