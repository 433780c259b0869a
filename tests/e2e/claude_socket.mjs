// A test client on Claude's socket: one request frame per connection (a
// four-byte little-endian length, then the JSON text), one answer frame back.
import { readdirSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

/** The socket the test host made in `folder` (its --claude-socket folder). */
export function socketIn(folder) {
  const name = readdirSync(folder).find((n) => /^quillory-[0-9a-f]{32}\.sock$/.test(n));
  if (!name) throw new Error(`no Claude socket in ${folder}`);
  return path.join(folder, name);
}

/** Sends one tool request; resolves with the parsed answer ({ok} or {refused}). */
export function askClaudeSocket(socketPath, tool, args = {}) {
  return new Promise((resolve, reject) => {
    const payload = Buffer.from(JSON.stringify({ version: 1, tool, args }), 'utf8');
    const head = Buffer.alloc(4);
    head.writeUInt32LE(payload.length);
    const chunks = [];
    const socket = net.createConnection({ path: socketPath }, () => socket.write(Buffer.concat([head, payload])));
    socket.setTimeout(15000, () => socket.destroy(new Error(`${tool}: no answer within 15 s`)));
    socket.on('data', (chunk) => {
      chunks.push(chunk);
      const all = Buffer.concat(chunks);
      if (all.length >= 4 && all.length >= 4 + all.readUInt32LE(0)) {
        socket.end();
        resolve(JSON.parse(all.subarray(4, 4 + all.readUInt32LE(0)).toString('utf8')));
      }
    });
    socket.on('error', reject);
  });
}
