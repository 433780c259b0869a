// The bridge quillory-mcp driven by the official MCP TypeScript SDK as the
// client, over standard input and output, against the test host's real
// Claude socket and store (with the page in Chromium, so get_selection has a
// main window to ask): the handshake, the ten tools and their schemas, every
// tool on real notes with each answer checked against its outputSchema, and
// what Claude must never see. Then the bridge's own faults: a program that
// isn't running, a program that takes requests and never answers (with
// calls queued behind the ones that wait, and one cancelled), a second
// initialize, a refusal, a line that is no JSON, arguments that fail a
// schema, whole numbers written 1.0, and a batch.
// Last, the official MCP inspector's command line against the same bridge.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';
import addFormats from 'ajv-formats';
import { backendCall } from '../fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from '../harness.mjs';
import { seriousFindings, shotBoth } from '../looks.mjs';

const BRIDGE = process.env.QUILLORY_MCP;
const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const NOT_RUNNING = 'Quillory isn’t running. Start Quillory, then try again.'.replace('’', "'");
const TIMED_OUT = 'Quillory didn’t answer in time. Try again.'.replace('’', "'");
// The bridge's wait for the program, shortened for the stalled program.
const SHORT_TIMEOUT_MS = 2000;
// Only a debug or test bridge takes its call time from QUILLORY_MCP_TIMEOUT_MS;
// a release bridge keeps the 30 s it gives every user.
const SHORT_TIMEOUTS_HONOURED = process.env.QUILLORY_MCP_SHORT_TIMEOUTS !== '0';
const SEALED = 'zebra-7781';
const SECRET = 'hunter22';
const HIDDEN = 'lantern-5520';
const KIND_SECRET = 'MARKKINDSECRET palomino';

// Each tool's arguments as a table: member -> JSON type(s), and the required ones.
const SCHEMAS = {
  list_stacks: { props: {}, required: [] },
  list_prompts: { props: {}, required: [] },
  get_selection: { props: {}, required: [] },
  search_notes: {
    props: { text: 'string', tags: 'array', stack: ['string', 'null'], kind: ['string', 'null'], dates: ['object', 'null'], archived: 'boolean', limit: 'integer' },
    required: [],
  },
  get_notes: { props: { ids: 'array' }, required: ['ids'] },
  suggest_edit: { props: { id: 'string', old: 'string', new: 'string', at: ['integer', 'null'] }, required: ['id', 'old', 'new'] },
  suggest_tags: { props: { id: 'string', tags: 'array' }, required: ['id', 'tags'] },
  pop_note: { props: { stack: 'string', text: 'string' }, required: ['stack', 'text'] },
  open_note: { props: { id: 'string' }, required: ['id'] },
  get_prompt: { props: { name: 'string', arguments: 'object' }, required: ['name'] },
};

const session = {};
const seen = []; // every text a tool answered, to look for what must stay hidden
// Each tool's outputSchema, compiled strictly, and the tools whose real
// answers met theirs.
const ajv = addFormats(new Ajv({ strict: true, allErrors: true }));
const answerChecks = {};
const checkedAnswers = new Set();
let host;
let page;
let runtime;
let client;
let stack;
let notes;

const backend = (command, args) => backendCall(host, command, args);

function bridgeEnv(extra = {}) {
  return { ...process.env, XDG_RUNTIME_DIR: runtime, ...extra };
}

async function connect(dataDir, env = {}) {
  const c = new Client({ name: 'quillory-test', version: '1.0.0' });
  await c.connect(new StdioClientTransport({ command: BRIDGE, args: ['--data-dir', dataDir], env: bridgeEnv(env), stderr: 'inherit' }));
  return c;
}

async function call(name, args = {}, who = client) {
  const result = await who.callTool({ name, arguments: args });
  for (const part of result.content) seen.push(part.text ?? '');
  if (result.structuredContent) {
    seen.push(JSON.stringify(result.structuredContent));
    const check = answerChecks[name];
    assert.ok(check, `${name} answers structuredContent without an outputSchema`);
    assert.ok(check(result.structuredContent),
      `${name}: ${ajv.errorsText(check.errors)} in ${JSON.stringify(result.structuredContent)}`);
    checkedAnswers.add(name);
  }
  return result;
}

// The bridge on its own, spoken to a line at a time.
function rawBridge(dataDir, env = {}) {
  const child = spawn(BRIDGE, ['--data-dir', dataDir], { env: bridgeEnv(env), stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    send: (message) => child.stdin.write(`${typeof message === 'string' ? message : JSON.stringify(message)}\n`),
    next: async () => JSON.parse((await lines.next()).value),
    // Every line still to come, once the bridge has ended.
    rest: async () => {
      const left = [];
      for (let line = await lines.next(); !line.done; line = await lines.next()) left.push(line.value);
      return left.join('\n');
    },
    end: () => { child.stdin.end(); return exited; },
  };
}

function initializeAs(protocolVersion) {
  return { jsonrpc: '2.0', id: 0, method: 'initialize', params: { protocolVersion, capabilities: {}, clientInfo: { name: 't', version: '1' } } };
}

// A program that takes a request and never answers, on the socket that the
// bridge derives from `dataDir` (the SHA-256 of the folder's path, as the
// program names it); `request` resolves when a whole request has arrived.
async function stalledProgram(dataDir) {
  const name = `quillory-${createHash('sha256').update(path.resolve(dataDir)).digest('hex').slice(0, 32)}.sock`;
  const held = [];
  let arrived;
  const fake = {
    request: new Promise((resolve) => { arrived = resolve; }),
    next() { this.request = new Promise((resolve) => { arrived = resolve; }); },
  };
  const server = net.createServer((socket) => {
    held.push(socket);
    let bytes = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      bytes = Buffer.concat([bytes, chunk]);
      if (bytes.length >= 4 && bytes.length >= 4 + bytes.readUInt32LE(0)) arrived();
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(path.join(runtime, name), resolve));
  fake.close = () => {
    for (const socket of held) socket.destroy();
    return new Promise((resolve) => server.close(resolve));
  };
  return fake;
}

async function ok(name, args) {
  const result = await call(name, args);
  assert.ok(!result.isError, `${name} answered an error: ${result.content[0]?.text}`);
  return result.structuredContent;
}

async function newNote(stackId, html, extra = {}) {
  const made = await backend('note_create', {
    stackId, new: { html, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false, ...extra },
  });
  return made.id;
}

before(async () => {
  assert.ok(BRIDGE, 'QUILLORY_MCP names the bridge');
  runtime = mkdtempSync(path.join(tmpdir(), 'quillory-mcp-run-'));
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 800 }, () => {}, ['--claude-socket', runtime]));
  await backend('set_general_settings', { patch: { claudeConnection: true } });
  const general = await backend('general_settings');
  const stackId = general.currentStack ?? (await backend('stack_list', { includeArchived: false }))[0].id;
  await backend('stack_update', { id: stackId, patch: { claude: true } });
  stack = (await backend('stack_list', { includeArchived: false })).find((s) => s.id === stackId).name;
  const hiddenStack = await backend('stack_create', { new: { name: 'Kept from Claude', color: null, theme: null } });
  await backend('stack_update', { id: hiddenStack.id, patch: { claude: false } });
  notes = {
    heron: await newNote(stackId, '<p>The heron waits by the harbor at dawn</p>'),
    secret: await newNote(stackId, `<p>Harbor wifi password: ${SECRET}</p>`),
    sealed: await newNote(stackId, `<p>Harbor gate code ${SEALED}</p>`),
    hidden: await newNote(hiddenStack.id, `<p>Harbor shed ${HIDDEN}</p>`),
    prompt: await newNote(stackId, '<p>Summarize {{topic}} in one line</p>', { kind: 'prompt' }),
    kindSecret: await newNote(stackId, `<p>${KIND_SECRET}</p>`, { kind: 'secret' }),
  };
  await backend('vault_create', { passphrase: 'correct horse battery', minutes: 5 });
  await backend('vault_note', { noteId: notes.sealed, label: 'Gate' });
  await page.locator(`#stack-panel article[data-id="${notes.heron}"] .card-body`).waitFor({ timeout: 10000 });
  client = await connect(host.dataDir);
  for (const tool of (await client.listTools()).tools) {
    if (tool.outputSchema) answerChecks[tool.name] = ajv.compile(tool.outputSchema);
  }
});

after(async () => {
  await client?.close();
  await closeMainWindow(session);
  rmSync(runtime, { recursive: true, force: true });
});

describe('the bridge through the MCP SDK', () => {
  test('initializes and lists the ten tools with their schemas', async () => {
    assert.equal(client.getServerVersion().name, 'quillory');
    assert.ok(client.getServerCapabilities().tools, 'tools offered');
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name).sort(), Object.keys(SCHEMAS).sort());
    for (const tool of tools) {
      const want = SCHEMAS[tool.name];
      const schema = tool.inputSchema;
      assert.equal(schema.type, 'object', tool.name);
      assert.deepEqual(schema.required ?? [], want.required, `${tool.name} required`);
      const types = Object.fromEntries(Object.entries(schema.properties ?? {}).map(([k, v]) => [k, v.type]));
      assert.deepEqual(types, want.props, `${tool.name} members`);
      assert.ok(tool.description.length > 100, `${tool.name} is described`);
    }
    const search = tools.find((t) => t.name === 'search_notes').inputSchema.properties;
    assert.deepEqual([search.limit.minimum, search.limit.maximum], [0, 4294967295]);
    assert.deepEqual(search.dates.properties.on.enum, ['created', 'changed']);
    assert.equal(search.kind.enum.length, 13);
    assert.deepEqual(tools.filter((t) => t.outputSchema).map((t) => t.name).sort(),
      ['get_notes', 'get_prompt', 'get_selection', 'list_prompts', 'list_stacks', 'pop_note', 'search_notes', 'suggest_tags'],
      'every tool that answers an object describes it');
  });

  test('every tool works on the real store, and hidden notes never show', async () => {
    const listed = await ok('list_stacks');
    const mine = listed.stacks.find((s) => s.name === stack);
    assert.ok(mine && mine.notes >= 3, `the stack is listed: ${JSON.stringify(listed)}`);
    assert.ok(listed.hidden >= 1, 'the hidden stack is counted');
    assert.ok(!listed.stacks.some((s) => s.name === 'Kept from Claude'));

    const found = await eventually(async () => {
      const s = await ok('search_notes', { text: 'harbor', archived: true });
      return s.preparing === 0 && s.hits.length >= 2 ? s : null;
    }, 'the notes searchable', 20000);
    const ids = found.hits.map((h) => h.id);
    assert.ok(ids.includes(notes.heron) && ids.includes(notes.secret), JSON.stringify(ids));
    assert.ok(!ids.includes(notes.sealed) && !ids.includes(notes.hidden), 'sealed and hidden notes not found');

    const read = await ok('get_notes', { ids: [notes.heron, notes.secret, notes.sealed, notes.hidden] });
    assert.deepEqual(read.notes.map((n) => n.id), [notes.heron, notes.secret]);
    assert.deepEqual(read.missing, [notes.sealed, notes.hidden]);
    assert.equal(read.notes[0].text, 'The heron waits by the harbor at dawn');
    assert.match(read.notes[1].text, /password: ••••/);

    // A note of kind Secret: Claude sees that it is there, and nothing of its text.
    assert.ok(!(await ok('search_notes', { text: 'palomino' })).hits.some((h) => h.id === notes.kindSecret));
    const secrets = await ok('search_notes', { text: '', kind: 'secret' });
    assert.deepEqual(secrets.hits.map((h) => [h.id, h.kind, h.firstLine, h.excerpt]),
      [[notes.kindSecret, 'secret', '••••', '••••']]);
    const secretRead = await ok('get_notes', { ids: [notes.kindSecret] });
    assert.deepEqual(secretRead.notes.map((n) => [n.kind, n.text]), [['secret', '••••']]);

    await page.evaluate((id) => {
      const text = document.querySelector(`#stack-panel article[data-id="${id}"] .card-body p`).firstChild;
      const range = document.createRange();
      range.setStart(text, 4);
      range.setEnd(text, 9);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }, notes.heron);
    const selected = await ok('get_selection');
    assert.deepEqual([selected.id, selected.text, selected.at], [notes.heron, 'heron', 4]);

    const edit = await call('suggest_edit', { id: notes.heron, old: 'heron', new: 'egret', at: 4 });
    assert.ok(!edit.isError);
    await page.locator(`#stack-panel article[data-id="${notes.heron}"] .claude-edit`).waitFor();
    assert.deepEqual((await ok('suggest_tags', { id: notes.heron, tags: ['#Birds', 'birds', 'coast'] })).tags, ['Birds', 'coast']);

    const popped = await ok('pop_note', { stack: ` ${stack.toUpperCase()} `, text: 'Popped by Claude\n\nsecond <line>' });
    assert.equal(popped.stack, stack);
    const stored = await backend('note_get', { id: popped.id });
    assert.equal(stored.body.plainText.split('\n')[0], 'Popped by Claude');
    assert.ok(stored.body.html.includes('&lt;line&gt;'));
    const again = await ok('get_notes', { ids: [popped.id] });
    assert.equal(again.notes[0].fromClaude, true);

    const opened = await call('open_note', { id: notes.heron });
    assert.ok(!opened.isError);
    assert.equal(opened.content[0].text, 'Done.');

    const prompts = await ok('list_prompts');
    const prompt = prompts.prompts.find((p) => p.title.startsWith('Summarize'));
    assert.ok(prompt, JSON.stringify(prompts));
    assert.deepEqual(prompt.arguments, ['topic']);
    const filled = await ok('get_prompt', { name: prompt.name, arguments: { topic: 'herons' } });
    assert.equal(filled.text, 'Summarize herons in one line');

    for (const text of seen) {
      for (const hidden of [SEALED, SECRET, HIDDEN, ...KIND_SECRET.split(' ')]) {
        assert.ok(!text.includes(hidden), `${hidden} showed in ${text}`);
      }
    }
    assert.deepEqual([...checkedAnswers].sort(), Object.keys(answerChecks).sort(),
      'every outputSchema met a real answer');
  });

  test('a refusal is a tool error with its sentence', async () => {
    const refused = await call('pop_note', { stack: 'Kept from Claude', text: 'x' });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text, 'Claude can\'t see a stack with that name.');
    const tooMany = await call('get_notes', { ids: Array.from({ length: 21 }, (_, i) => `N${i}`) });
    assert.equal(tooMany.content[0].text, 'Claude can read at most 20 notes at a time.');
  });

  test('arguments that fail the schema are a tool error naming the argument', async () => {
    for (const [name, args, argument] of [['get_notes', { ids: 'A' }, 'ids'], ['search_notes', { limit: -1 }, 'limit'],
      ['pop_note', { stack: 'x' }, 'text'], ['search_notes', { dates: { from: '2025-01-01' } }, 'dates.from']]) {
      const result = await call(name, args);
      assert.equal(result.isError, true, `${name} ${JSON.stringify(args)}`);
      assert.ok(result.content[0].text.startsWith(`The argument "${argument}" `), result.content[0].text);
    }
    await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }),
      (e) => e instanceof McpError && e.code === ErrorCode.InvalidParams, 'an unknown tool is the request\'s error');
    assert.ok(!(await call('list_stacks')).isError, 'the bridge goes on');
  });

  test('a batch on 2025-03-26 gets one array of answers', async () => {
    const bridge = rawBridge(host.dataDir);
    try {
      bridge.send(initializeAs('2025-03-26'));
      assert.equal((await bridge.next()).result.protocolVersion, '2025-03-26');
      bridge.send([
        { jsonrpc: '2.0', method: 'notifications/initialized' },
        { jsonrpc: '2.0', id: 1, method: 'ping' },
        { jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'list_stacks', arguments: {} } },
        { jsonrpc: '2.0', id: 3, method: 'tools/call', params: { name: 'get_notes', arguments: { ids: 'A' } } },
      ]);
      const replies = await bridge.next();
      assert.deepEqual(replies.map((r) => r.id), [1, 2, 3]);
      assert.deepEqual(replies[0].result, {});
      assert.ok(JSON.parse(replies[1].result.content[0].text).stacks.some((s) => s.name === stack));
      assert.equal(replies[2].error.code, -32602, 'this version keeps bad params for bad arguments');
    } finally {
      assert.equal(await bridge.end(), 0);
    }
  });

  test('a program that never answers gives the time-out sentence; ping and the end of input are still heard', async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'quillory-mcp-stalled-'));
    const program = await stalledProgram(dataDir);
    const env = { QUILLORY_MCP_TIMEOUT_MS: String(SHORT_TIMEOUT_MS) };
    const stalled = await connect(dataDir, env);
    try {
      let answered = false;
      const waiting = call('list_stacks', {}, stalled).finally(() => { answered = true; });
      await program.request;
      await stalled.ping();
      assert.equal(answered, false, 'the ping was answered while the call waited');
      const result = await waiting;
      assert.equal(result.isError, true);
      assert.equal(result.content[0].text, TIMED_OUT);

      // The end of the input with a call in flight: its answer comes, then the bridge ends.
      const bridge = rawBridge(dataDir, env);
      program.next();
      bridge.send(initializeAs('2025-11-25'));
      await bridge.next();
      bridge.send({ jsonrpc: '2.0', id: 9, method: 'tools/call', params: { name: 'get_selection', arguments: {} } });
      await program.request;
      const ended = bridge.end();
      const last = await bridge.next();
      assert.deepEqual([last.id, last.result.isError, last.result.content[0].text], [9, true, TIMED_OUT]);
      assert.equal(await ended, 0);
    } finally {
      await stalled.close();
      await program.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  test('calls past the four that wait time out from their arrival; a cancelled call is never answered', {
    skip: SHORT_TIMEOUTS_HONOURED ? false : 'a release bridge ignores QUILLORY_MCP_TIMEOUT_MS, so each call waits 30 s',
  }, async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'quillory-mcp-queued-'));
    const program = await stalledProgram(dataDir);
    const bridge = rawBridge(dataDir, { QUILLORY_MCP_TIMEOUT_MS: String(SHORT_TIMEOUT_MS) });
    try {
      bridge.send(initializeAs('2025-03-26'));
      assert.equal((await bridge.next()).result.protocolVersion, '2025-03-26');
      bridge.send({ ...initializeAs('2025-11-25'), id: 'again' });
      const again = await bridge.next();
      assert.deepEqual([again.id, again.error?.code], ['again', -32600], 'a second initialize is refused');
      bridge.send({ jsonrpc: '2.0', id: 'tools', method: 'tools/list' });
      assert.ok((await bridge.next()).result.tools.every((t) => !t.outputSchema), 'the version agreed first holds');

      const began = Date.now();
      for (let id = 1; id <= 6; id++) {
        bridge.send({ jsonrpc: '2.0', id, method: 'tools/call', params: { name: 'list_stacks', arguments: {} } });
      }
      bridge.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 6, reason: 'not needed' } });
      bridge.send({ jsonrpc: '2.0', id: 'p', method: 'ping' });
      assert.deepEqual(await bridge.next(), { jsonrpc: '2.0', id: 'p', result: {} }, 'the ping is answered first');
      const answered = [];
      for (let i = 0; i < 5; i++) {
        const reply = await bridge.next();
        assert.deepEqual([reply.result.isError, reply.result.content[0].text], [true, TIMED_OUT]);
        answered.push(reply.id);
      }
      const took = Date.now() - began;
      assert.deepEqual(answered.sort(), [1, 2, 3, 4, 5]);
      assert.ok(took < 2 * SHORT_TIMEOUT_MS, `the fifth call waited its turn and then its own time: ${took} ms`);
      const ended = bridge.end();
      assert.equal(await ended, 0);
      assert.equal(await bridge.rest(), '', 'nothing for the cancelled call');
    } finally {
      await bridge.end();
      await program.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  test('a whole number written with a fraction or an exponent is an integer', async () => {
    const bridge = rawBridge(host.dataDir);
    try {
      bridge.send(initializeAs('2025-11-25'));
      await bridge.next();
      for (const limit of ['1.0', '1e1']) {
        bridge.send(`{"jsonrpc":"2.0","id":"${limit}","method":"tools/call","params":{"name":"search_notes","arguments":{"text":"heron","limit":${limit}}}}`);
        const reply = await bridge.next();
        assert.ok(!reply.result.isError, `${limit}: ${reply.result.content[0].text}`);
        assert.ok(reply.result.structuredContent.hits.some((h) => h.id === notes.heron), JSON.stringify(reply.result));
      }
    } finally {
      assert.equal(await bridge.end(), 0);
    }
  });

  test('a program that isn’t running is a tool error, and the bridge stays up', async () => {
    const empty = mkdtempSync(path.join(tmpdir(), 'quillory-mcp-none-'));
    const other = await connect(empty);
    try {
      for (let i = 0; i < 2; i++) {
        const result = await call('list_stacks', {}, other);
        assert.equal(result.isError, true);
        assert.equal(result.content[0].text, NOT_RUNNING);
      }
      await other.ping();
    } finally {
      await other.close();
      rmSync(empty, { recursive: true, force: true });
    }
  });

  test('a line that is no JSON gets a parse error, and the next line is answered', async () => {
    const bridge = rawBridge(host.dataDir);
    try {
      bridge.send('{"jsonrpc":"2.0","id":1,"method":');
      assert.deepEqual(await bridge.next(), { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } });
      bridge.send('{"jsonrpc":"2.0","id":2,"method":"nope"}');
      assert.equal((await bridge.next()).error.code, -32601);
      bridge.send(`${'['.repeat(100000)}\n{"jsonrpc":"2.0","id":3,"method":"ping"}`);
      assert.equal((await bridge.next()).error.code, -32700);
      assert.deepEqual(await bridge.next(), { jsonrpc: '2.0', id: 3, result: {} });
    } finally {
      assert.equal(await bridge.end(), 0, 'the bridge ends cleanly at the end of its input');
    }
  });

  test('Settings > General names the bridge that exists and finds the bundle beside it', async () => {
    const command = await backend('claude_code_command');
    const [, bridge, app] = /^claude mcp add --scope user quillory -- '([^']+)' --app '([^']+)'$/.exec(command) ?? [];
    assert.equal(bridge, realpathSync(BRIDGE), command);
    assert.equal(path.dirname(app), path.dirname(bridge));
    assert.equal(await backend('claude_desktop_add'), 'shown');

    mkdirSync(shots, { recursive: true });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'General' }).click();
    await page.getByRole('button', { name: 'Add to Claude Desktop' }).click();
    await page.getByText('Your file manager shows quillory.mcpb.', { exact: false }).waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'Command for Claude Code' }).inputValue(), command);
    await page.locator('.claude-setup').scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'claude-setup-bridge');
    assert.deepEqual(await seriousFindings(page), []);
  });
});

// The official MCP inspector in its command-line mode, run as a user checks
// a server with it: each run starts the bridge, asks one thing and prints
// the answer; a tool result with isError ends it with 5, a protocol error
// otherwise. The runs go at once, so the block costs about one run.
describe('the bridge through the MCP inspector CLI', () => {
  const inspector = fileURLToPath(new URL('../node_modules/@modelcontextprotocol/inspector/clients/launcher/build/index.js', import.meta.url));
  const runs = {};
  let stalledDir;
  let program;

  function inspect(dataDir, args, env = {}) {
    const vars = Object.entries({ XDG_RUNTIME_DIR: runtime, ...env }).flatMap(([k, v]) => ['-e', `${k}=${v}`]);
    const argv = [inspector, '--cli', ...vars, BRIDGE, '--data-dir', dataDir, ...args];
    return new Promise((resolve) => {
      execFile(process.execPath, argv, { timeout: 60000 }, (error, stdout, stderr) => {
        let answer = null;
        try { answer = JSON.parse(stdout); } catch { /* stays null: the check shows stderr */ }
        resolve({ code: error ? error.code : 0, answer, stderr });
      });
    });
  }
  const call = (dataDir, tool, args, env) =>
    inspect(dataDir, ['--method', 'tools/call', '--tool-name', tool, ...args.flatMap((a) => ['--tool-arg', a])], env);

  before(async () => {
    stalledDir = mkdtempSync(path.join(tmpdir(), 'quillory-mcp-inspector-'));
    program = await stalledProgram(stalledDir);
    // --strict also fails the run on a schema that a client could not use.
    runs.list = inspect(host.dataDir, ['--method', 'tools/list', '--strict']);
    runs.stacks = call(host.dataDir, 'list_stacks', []);
    runs.badIds = call(host.dataDir, 'get_notes', ['ids=A']);
    runs.stalled = call(stalledDir, 'list_stacks', [], { QUILLORY_MCP_TIMEOUT_MS: String(SHORT_TIMEOUT_MS) });
  });

  after(async () => {
    await Promise.allSettled(Object.values(runs));
    await program?.close();
    if (stalledDir) rmSync(stalledDir, { recursive: true, force: true });
  });

  test('lists every tool, and a good call answers from the program', async () => {
    const list = await runs.list;
    assert.equal(list.code, 0, list.stderr);
    assert.deepEqual(list.answer.tools.map((t) => t.name).sort(), Object.keys(SCHEMAS).sort());
    const stacks = await runs.stacks;
    assert.equal(stacks.code, 0, stacks.stderr);
    const names = stacks.answer.structuredContent.stacks.map((s) => s.name);
    assert.ok(names.includes(stack) && !names.includes('Kept from Claude'), JSON.stringify(names));
  });

  test('a bad argument is a tool result with isError naming the argument', async () => {
    const { code, answer, stderr } = await runs.badIds;
    assert.equal(code, 5, `a tool error, not a protocol error: ${stderr}`);
    assert.equal(answer.isError, true);
    assert.equal(answer.content[0].text, 'The argument "ids" must be an array.');
  });

  test('a program that never answers gives the time-out sentence', async () => {
    const { code, answer, stderr } = await runs.stalled;
    assert.equal(code, 5, stderr);
    assert.deepEqual([answer.isError, answer.content[0].text], [true, TIMED_OUT]);
  });
});
