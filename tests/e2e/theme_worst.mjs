// The worst theme sheets a package may still carry: every bound the contract
// keeps met at its limit, on every slot it lets a theme style or decorate.
// Each slot's decorations reach 64px past every edge of their box, are
// scaled 1.5 times and moved; every slot has eight shadows of the widest
// offset, blur and spread and its text three of the widest text shadows.
// The costliest sheet also gives every decoration those shadows and twelve
// background layers, eleven of them gradients of sixteen arguments (an
// angle and fifteen stops), and the window's text ten font names. All in
// shades of one loud colour (#f0f), so a picture shows what it covers.
import { readFileSync } from 'node:fs';

/** Every slot a theme may style or decorate, as the contract lists them. */
export const SLOTS = [...readFileSync(new URL('../../core/themes/contract/theme_contract_sets.h', import.meta.url), 'utf8')
  .match(/kSlots = \{([^}]*)\}/)[1].matchAll(/"([a-z0-9-]+)"/g)].map((m) => m[1]);

/** The cover's colour, as a screenshot shows it. */
export const COVER_RGB = [255, 0, 255];

const SHADOW = [[64, 64], [-64, 64], [64, -64], [-64, -64], [0, 64], [0, -64], [64, 0], [-64, 0]]
  .map(([x, y]) => `${x}px ${y}px 80px 32px #f0f`).join(', ');
const TEXT_SHADOW = '8px 8px 8px #f0f, -8px -8px 8px #f0f, 0 0 8px #f0f';
const STOPS = Array.from({ length: 15 }, (_, i) => (i % 2 ? '#ff00fe' : '#f0f')).join(', ');
const BACKGROUND = [...Array.from({ length: 11 }, (_, i) => `linear-gradient(${i * 33}deg, ${STOPS})`), '#f0f'].join(', ');
const FONTS = Array.from({ length: 9 }, (_, i) => `"No Such Face ${i}"`).concat('sans-serif').join(', ');

// Each slot's decorations, 64px past every edge of their box, scaled 1.5
// times and moved by `move`, painted with `paint`.
function decorations(id, move, paint) {
  const slot = (name) => `[data-theme="${id}"] .${name}`;
  const selectors = SLOTS.flatMap((name) => [`${slot(name)}::before`, `${slot(name)}::after`]).join(',\n');
  return `${selectors} {
  content: ""; position: absolute; pointer-events: none; z-index: -1;
  inset: -64px; transform: ${move} scale(1.5); ${paint}
}
${SLOTS.map(slot).join(',\n')} { box-shadow: ${SHADOW}; text-shadow: ${TEXT_SHADOW}; }
`;
}

/** The farthest covers: decorations as far as they may reach, solid, and every slot's widest shadows. */
export const coverSheet = (id, move) => decorations(id, move, 'background: #f0f;');

/** The costliest sheet to paint: the covers, with every decoration's backgrounds and shadows at their bounds. */
export const worstSheet = (id, move = 'translate(-64px, -100%)') =>
  `${decorations(id, move, `background: ${BACKGROUND}; box-shadow: ${SHADOW};`)}[data-theme="${id}"] .window { font-family: ${FONTS}; }\n`;
