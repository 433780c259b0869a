// Small marks many screens share: the tag colour dot and the error banner.
import { TriangleAlert } from 'lucide-react'

export function TagDot({ color, style }) {
  if (color == null) return null
  return <span className="tag-dot" aria-hidden="true" style={{ ...style, '--tag-color': `var(--c-${color})` }} />
}

const BANNER_MARGIN = { margin: '4px 4px 6px' }
const DANGER = { color: 'var(--danger)' }

export function ErrorBanner({ text }) {
  return (
    <div className="banner" role="alert" style={BANNER_MARGIN}>
      <TriangleAlert aria-hidden="true" className="icon icon-sm" style={DANGER} />
      <span>{text}</span>
    </div>
  )
}
