// The worst theme sheets a package may still carry: every bound the contract
// keeps on a value met at its limit, and the paint budget of the whole sheet
// spent. All in shades of one loud colour (#f0f), so a picture shows what it
// covers.
// The covers spend the budget where it counts least: decorations on every
// slot drawn once (and one on each theme tile, as near as it must be), 64px
// past every edge of their box, scaled 1.5 times and moved, solid; every
// slot's eight unblurred shadows of the widest offset and spread, and its
// text's three widest unblurred text shadows.
// The costliest sheet spends the whole budget on the cards, which the window
// draws by the screenful: each card's widest blur and its blurred layers; as
// many large decorations as the cards may carry (two on each of the card, its
// head and its body), as large as they may be, with ten gradients of sixteen
// arguments (an angle and fifteen stops) between them, and the rest of the
// decorations small ones on the foot, as far out as they may reach; the
// window's text, which every note's text inherits, under the one blurred text
// shadow the notes' text may carry (the narrowest blur, which costs the
// window the most) and ten font names; and what is left of the blurred layers
// on four bars. The cards' own decorations are drawn while the window holds
// the focus, a state that styles every card at once; and the picture budget
// is spent too: two layers on every card of the largest picture that leaves
// (one scaled to the card, one tiled small), and the rest on a bar drawn once.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';

const source = (file) => readFileSync(new URL(`../../core/themes/${file}`, import.meta.url), 'utf8');
const names = (text) => [...text.matchAll(/"([a-z0-9-]+)"/g)].map((m) => m[1]);

/** Every slot a theme may style or decorate, as the contract lists them. */
export const SLOTS = names(source('contract/theme_contract_sets.h').match(/kSlots = \{([^}]*)\}/)[1]);

/** The slots drawn once for every note, result, tile or day, which the paint budget counts 20 times. */
export const REPEATED = names(source('css/theme_css_budget.cpp').match(/kRepeatedSlots\[\] = \{([^}]*)\}/)[1]);

/** The cover's colour, as a screenshot shows it. */
export const COVER_RGB = [255, 0, 255];

const EDGES = [[64, 64], [-64, 64], [64, -64], [-64, -64], [0, 64], [0, -64], [64, 0], [-64, 0]];
const SOLID_SHADOW = EDGES.map(([x, y]) => `${x}px ${y}px 0 32px #f0f`).join(', ');
const SOLID_TEXT_SHADOW = '8px 8px #f0f, -8px -8px #f0f, 8px -8px #f0f';
// The notes' text counts 100 times, so one blurred text layer fits in 130,
// counted as on a slot drawn for every note as well.
const TEXT_SHADOW = '1px 1px 1px #f0f';
// The card's share of the budget: 1,200px of blur over 16px less basic's pop
// token (36px) is 58px on each of 20 cards; 180 blurred layers less basic's
// tokens (2 on each card and 1), the window's text shadow (1 on every note)
// and the bars (16) leave 5 on each card; its other three are unblurred.
const CARD_SHADOW = ['64px 64px 58px 32px #f0f', ...EDGES.slice(1, 5).map(([x, y]) => `${x}px ${y}px 16px 32px #f0f`),
  ...EDGES.slice(5).map(([x, y]) => `${x}px ${y}px 0 32px #f0f`)].join(', ');
const BAR_SHADOW = EDGES.slice(0, 4).map(([x, y]) => `${x}px ${y}px 16px 32px #f0f`).join(', ');
const STOPS = Array.from({ length: 15 }, (_, i) => (i % 2 ? '#ff00fe' : '#f0f')).join(', ');
const gradient = (angle) => `linear-gradient(${angle}deg, ${STOPS})`;
const FONTS = Array.from({ length: 9 }, (_, i) => `"No Such Face ${i}"`).concat('sans-serif').join(', ');

const scoped = (id, name) => `[data-theme="${id}"] .${name}`;
const decoration = (id, names, move, paint, pseudos = ['::before', '::after']) => `${names.flatMap((name) =>
  pseudos.map((pseudo) => `${scoped(id, name)}${pseudo}`)).join(',\n')} {
  content: ""; position: absolute; pointer-events: none; z-index: -1;
  inset: -64px; transform: ${move} scale(1.5); ${paint}
}
`;

// A slot drawn for every note may only be decorated near it: a large
// decoration 8px past its edges at most, and never transformed.
const nearDecoration = (id, names, paint, pseudos = ['::before', '::after']) => `${names.flatMap((name) =>
  pseudos.map((pseudo) => `${scoped(id, name)}${pseudo}`)).join(',\n')} {
  content: ""; position: absolute; pointer-events: none; z-index: -1;
  inset: -8px; ${paint}
}
`;

// A small decoration (at most 128px both ways) of a slot drawn for every
// note may reach 40px past it.
const smallDecoration = (id, name) => `${scoped(id, name)}::before, ${scoped(id, name)}::after {
  content: ""; position: absolute; pointer-events: none; z-index: -1;
  top: -40px; left: -40px; width: 128px; height: 128px; background: #f0f;
}
`;

/** The farthest covers: decorations as far as they may reach, solid, and every slot's widest unblurred shadows. */
export const coverSheet = (id, move) => `${decoration(id,
  SLOTS.filter((name) => !REPEATED.includes(name)), move, 'background: #f0f;')}${
  nearDecoration(id, ['tile'], 'background: #f0f;', ['::before'])}${
  SLOTS.map((name) => scoped(id, name)).join(',\n')} { box-shadow: ${SOLID_SHADOW}; text-shadow: ${SOLID_TEXT_SHADOW}; }
`;

/** The costliest sheet to paint: the whole paint budget spent on the cards. */
export const worstSheet = (id) => `${
  nearDecoration(id, ['card'], `background: ${gradient(0)}, ${gradient(90)}, #f0f;`).replaceAll(
    scoped(id, 'card'), `[data-theme="${id}"] .window:focus-within .card`)}${
  nearDecoration(id, ['card-head'], `background: ${gradient(45)}, #f0f;`)}${
  nearDecoration(id, ['card-body'], `background: ${gradient(45)}, ${gradient(135)}, #f0f;`)}${
  smallDecoration(id, 'card-foot')}${
  scoped(id, 'card')} { box-shadow: ${CARD_SHADOW}; }
${['toolbar', 'capture-inner', 'statusbar', 'titlebar'].map((name) => scoped(id, name)).join(', ')} { box-shadow: ${BAR_SHADOW}; }
${scoped(id, 'window')} { font-family: ${FONTS}; text-shadow: ${TEXT_SHADOW}; }
${scoped(id, 'card')} { background-image: url(images/card.png), url(images/card.png); background-size: cover, 23px 23px; }
${scoped(id, 'toolbar')} { background-image: ${Array(8).fill('url(images/bar.png)').join(', ')}; }
`;

// A PNG of noise (which compresses least and shows any scaling), RGBA.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
};
function noisePng(side) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(side * (side * 4 + 1));
  let seed = 1;
  for (let y = 0; y < side; y++) {
    const at = y * (side * 4 + 1);
    for (let i = 1; i <= side * 4; i++) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      rows[at + i] = (i % 4 === 0) ? 255 : seed >>> 24;
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// The pictures' sides: two 640px layers on each of 20 cards and eight of
// 221px on a bar come to just under the 4096 x 4096 pixels a sheet may paint.
/** The pictures the costliest sheet names. */
export const worstPictures = () => ({ 'images/card.png': noisePng(640), 'images/bar.png': noisePng(221) });

/** Writes the costliest sheet and its pictures into the package folder `folder`. */
export function writeWorstFiles(folder, id) {
  mkdirSync(path.join(folder, 'images'), { recursive: true });
  writeFileSync(path.join(folder, 'theme.css'), worstSheet(id));
  for (const [name, bytes] of Object.entries(worstPictures())) writeFileSync(path.join(folder, name), bytes);
}
