// Catches what a window throws while rendering and offers to build it anew,
// so one broken screen never leaves a blank window.
import { Component } from 'react'

// The failure fills the window and stays a drag region, so a frameless
// window can still be moved by it.
const FULL_WINDOW = { minHeight: '100vh', boxSizing: 'border-box' }

export class WindowErrorBoundary extends Component {
  state = { failed: false }

  static getDerivedStateFromError() {
    return { failed: true }
  }

  componentDidCatch(error) {
    console.error('a window failed to render', error)
  }

  render() {
    if (!this.state.failed) return this.props.children
    return (
      <div className="empty" role="alert" data-drag-region="" style={FULL_WINDOW}>
        <h2>Something went wrong here.</h2>
        <p>This window ran into a problem it did not expect. Your saved notes are fine.</p>
        <div className="row">
          <button type="button" className="btn" onClick={() => this.setState({ failed: false })}>
            Try again
          </button>
        </div>
        <p>If it happens again, choose Quit from the Quillory tray icon and start the app again.</p>
      </div>
    )
  }
}
