// The wording every stream problem notice shares. The card host itself is
// built by useCardHost from the note actions (card/note_actions.js).

/** "Couldn’t pin this note." + " " + message, as every problem notice reads. */
export const problemText = (sentence, error) => `${sentence} ${error?.message ?? ''}`.trim()
