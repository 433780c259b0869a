// The label and icon of each note kind, as badges and stream heads show them.
import {
  AlignLeft, Code, File, Hash, Image, KeyRound, Link, ListChecks, Palette, Phone, Sparkles, StickyNote,
} from 'lucide-react'

export const kindLabels = Object.freeze({
  note: { label: 'Note', icon: StickyNote },
  link: { label: 'Link', icon: Link },
  todo: { label: 'To-do', icon: ListChecks },
  secret: { label: 'Secret', icon: KeyRound },
  part: { label: 'Part', icon: Hash },
  phone: { label: 'Phone', icon: Phone },
  color: { label: 'Color', icon: Palette },
  code: { label: 'Code', icon: Code },
  long: { label: 'Long', icon: AlignLeft },
  prompt: { label: 'Prompt', icon: Sparkles },
  image: { label: 'Image', icon: Image },
  file: { label: 'File', icon: File },
})
