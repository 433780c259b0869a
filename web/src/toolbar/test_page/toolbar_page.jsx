// A page for the page figures only (never part of the program's build): the
// capture box over the real back end, with the formatting toolbar above it,
// or without it when the address asks "toolbar=0", so typing can be timed
// on the same page with and without the toolbar.
import { createRoot } from 'react-dom/client'
import { CaptureArea } from '../../capture/CaptureArea.jsx'
import { FormattingToolbar } from '../FormattingToolbar.jsx'
import '../../styles/index.css'

const withToolbar = new URLSearchParams(location.search).get('toolbar') !== '0'

function ToolbarPage() {
  return (
    <div className="window">
      {withToolbar && <FormattingToolbar />}
      <main className="stage" id="stage" aria-label="Notes">
        <CaptureArea stackId={null} />
      </main>
    </div>
  )
}

createRoot(document.getElementById('root')).render(<ToolbarPage />)
