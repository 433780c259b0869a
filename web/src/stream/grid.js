// Grid view's column count and the windowing's layout constants.

export const GRID_GAP = 14
export const GRID_CARD_MIN = 260
export const HEAD_ESTIMATE = 39
export const NOTE_ESTIMATE = 77
export const GRID_ESTIMATE = 110
export const OVERSCAN = 6
export const NOTE_GAP = 8
export const GROUP_END_GAP = 18
export const SCROLL_PADDING_END = 14

/** Columns for a list `width` px wide: one to three cards of at least 260 px. */
export function gridLanes(width) {
  return Math.max(1, Math.min(3, Math.floor((width + GRID_GAP) / (GRID_CARD_MIN + GRID_GAP))))
}
