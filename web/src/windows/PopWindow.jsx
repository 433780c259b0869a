// The Pop window's placeholder until its capture screen exists.
export default function PopWindow() {
  return <p className="pop-placeholder">Pop a note in here soon.</p>
}
