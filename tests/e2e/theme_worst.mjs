// The worst theme sheets a package may still carry: every bound the contract
// keeps on a value met at its limit, and the paint budget of the whole sheet
// spent. All in shades of one loud colour (#f0f), so a picture shows what it
// covers.
// The covers spend the budget where it counts least: decorations on every
// slot drawn once (and one on each theme tile, as near as it must be), 64px
// past every edge of their box, scaled 1.5 times and moved, solid; every
// slot's eight unblurred shadows of the widest offset and spread, and its
// text's three widest unblurred text shadows.
// The costliest sheet spends the paint budget on the cards, which the window
// draws by the screenful, in the shares that measured costliest in the
// real window: blurred shadow layers on every card, three large decorations on
// each (two of them drawn while the window holds the focus, a state that
// styles every card at once), and the one blurred text shadow the notes'
// text may carry, given to the window, whose text every note inherits (the
// narrowest blur, which costs the most), with ten font names; and a picture
// on a bar, so the pictures' weighing is spent too. Together they come
// to nearly the 2.6 bounds' worth a sheet may spend at once.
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
// Five blurred layers on every card (100) with basic's tokens (41) and the
// window's text shadow (20 more) come nearest the 180 blurred layers; its
// other three are unblurred.
const CARD_SHADOW = [...EDGES.slice(0, 5).map(([x, y]) => `${x}px ${y}px 16px 32px #f0f`),
  ...EDGES.slice(5).map(([x, y]) => `${x}px ${y}px 0 32px #f0f`)].join(', ');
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

/** The farthest covers: decorations as far as they may reach, solid, and every slot's widest unblurred shadows. */
export const coverSheet = (id, move) => `${decoration(id,
  SLOTS.filter((name) => !REPEATED.includes(name)), move, 'background: #f0f;')}${
  nearDecoration(id, ['tile'], 'background: #f0f;', ['::before'])}${
  SLOTS.map((name) => scoped(id, name)).join(',\n')} { box-shadow: ${SOLID_SHADOW}; text-shadow: ${SOLID_TEXT_SHADOW}; }
`;

/** The costliest sheet to paint: the budget spent on the cards where it costs the most. */
export const worstSheet = (id) => `${scoped(id, 'card')} { box-shadow: ${CARD_SHADOW}; }
${nearDecoration(id, ['card'], 'background: #f0f;').replaceAll(
    scoped(id, 'card'), `[data-theme="${id}"] .window:focus-within .card`)}${
  nearDecoration(id, ['card-body'], 'background: #f0f;', ['::before'])}${
  scoped(id, 'window')} { font-family: ${FONTS}; text-shadow: ${TEXT_SHADOW}; }
${scoped(id, 'toolbar')} { background-image: url(images/bar.png); }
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

// A picture of noise, drawn once on a bar: pictures weigh little in a frame.
/** The pictures the costliest sheet names. */
export const worstPictures = () => ({ 'images/bar.png': noisePng(221) });

/** Writes the costliest sheet and its pictures into the package folder `folder`. */
export function writeWorstFiles(folder, id) {
  mkdirSync(path.join(folder, 'images'), { recursive: true });
  writeFileSync(path.join(folder, 'theme.css'), worstSheet(id));
  for (const [name, bytes] of Object.entries(worstPictures())) writeFileSync(path.join(folder, name), bytes);
}
