// The Vault dialogs' own sentences. The apostrophes differ from text to
// text on purpose: each stands as the user has always read it.

export const vaultTexts = Object.freeze({
  firstEmpty: 'Type the passphrase first.',
  lockedAgain: 'The Vault locked again before it finished. Try again.',
  wrongUnlock: "That's not it. Try again.",
  tooShort: 'Use at least 8 characters.',
  noMatch: "Those two don't match. Type them again.",
  driveNewer: 'Your other PCs use a newer Vault key. Type its passphrase to unlock with it here too.',
  driveOwn: 'This PC made a newer Vault key before the restore. Type its passphrase to use it again, or keep the key the restore brought back.',
  driveFirst: 'Your other PCs have a Vault. Type its passphrase to use it here.',
  oldAsked: 'This PC’s Vault has a passphrase of its own. Type that one too, so the notes sealed here can move to the shared key.',
  wrongDrive: 'That’s not the drive key’s passphrase. Try again.',
  wrongOld: 'That’s not this PC’s passphrase. Try again.',
  keyChanged: 'The drive’s key just changed. Type its passphrase.',
  adopted: 'The Vault uses the drive’s key now. Notes sealed on your other PCs open here.',
  helloOff: 'System sign-in unlock is off; turn it on again in Settings > Vault.',
  relocked: 'It locked again before it opened: unlock it with the same passphrase.',
  kept: 'Kept this PC’s key. Notes sealed with the drive’s key stay closed here until you use it from Settings > Vault.',
})

/** The shortest passphrase the Vault takes, in Unicode code points. */
export const MIN_PASSPHRASE = 8

export const longEnough = (text) => [...text].length >= MIN_PASSPHRASE

/**
 * Reads a password field for one submit and empties it at once: the value
 * lives on only in the command that uses it.
 */
export function takeField(ref) {
  const field = ref.current
  if (!field) return ''
  const value = field.value
  field.value = ''
  return value
}

/** Empties the fields when a dialog goes. */
export function emptyFields(...refs) {
  for (const ref of refs) if (ref.current) ref.current.value = ''
}
