// The global-interface scripts over both transports, run in a bare script context (node's vm)
// with stand-ins for the two engines' message objects: the WebView2 road, which no Linux
// window can take, is proved here; the WebKitGTK road is also run in the real window by
// permissions.test.mjs. Needs no window and no root.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const source = (f) => fs.readFileSync(path.join(root, 'shell/core/scripts', f), 'utf8');
const kName = '__ZV_SHELL__';
const kChannel = 'zvShellIpc';
const kMaxBytes = 1024 * 1024;

// The same filling the shell does: each quoted placeholder becomes a JSON literal.
function filled(file, values) {
  return source(file).replace(/"(__ZV_[A-Z_]+__)"/g, (m, key) => {
    assert.ok(key in values, `unknown placeholder ${key}`);
    return JSON.stringify(values[key]);
  });
}
const scripts = (windowLabel = 'main', webviewLabel = 'main') => [
  filled('global_api.js', { __ZV_GLOBAL_NAME__: kName, __ZV_CALL_CHANNEL__: kChannel,
                            __ZV_WINDOW_LABEL__: windowLabel, __ZV_WEBVIEW_LABEL__: webviewLabel,
                            __ZV_MAX_MESSAGE_BYTES__: kMaxBytes }),
  filled('opener.js', { __ZV_GLOBAL_NAME__: kName }),
];

// A page with WebView2's chrome.webview: posts are recorded, replies are dispatched by the test.
function webview2Page() {
  const context = vm.createContext({ TextEncoder });
  vm.runInContext('window = globalThis;', context);
  const posted = [];
  const listeners = [];
  context.chrome = {
    webview: {
      postMessage(text) { posted.push(text); },
      addEventListener(type, fn) { if (type === 'message') listeners.push(fn); },
    },
  };
  for (const s of scripts()) vm.runInContext(s, context);
  const reply = (data) => { for (const fn of listeners) fn({ data }); };
  return { context, posted, reply, listeners, run: (code) => vm.runInContext(code, context) };
}

// A page with WebKitGTK's message handler, answering every post the way the shell does.
function webkitPage(answer) {
  const context = vm.createContext({ TextEncoder });
  vm.runInContext('window = globalThis;', context);
  const posted = [];
  context.webkit = {
    messageHandlers: {
      [kChannel]: {
        postMessage(text) {
          posted.push(text);
          return answer(JSON.parse(text));
        },
      },
    },
  };
  for (const s of scripts()) vm.runInContext(s, context);
  return { context, posted, run: (code) => vm.runInContext(code, context) };
}

const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));

test('WebView2 road: JSON text out, replies matched by id, strays ignored', async () => {
  const page = webview2Page();
  assert.equal(page.listeners.length, 1);
  const first = settle(page.run(`${kName}.core.invoke('plugin:window|close', { label: 'main' })`));
  const second = settle(page.run(`${kName}.core.invoke('version')`));
  assert.equal(page.posted.length, 2);
  const [a, b] = page.posted.map((t) => JSON.parse(t));
  assert.equal(typeof page.posted[0], 'string', 'WebView2 messages are JSON text');
  assert.deepEqual(a, { id: a.id, cmd: 'plugin:window|close', args: { label: 'main' } });
  assert.equal(b.cmd, 'version');
  assert.notEqual(a.id, b.id);

  // Replies that match nothing, or are not replies at all, change nothing.
  for (const stray of [{ id: 999, ok: false, body: 'x' }, { id: a.id, ok: 'no', body: 'x' },
                       { id: String(a.id), ok: false, body: 'x' }, { id: a.id, ok: false },
                       null, 'text', 42, { id: a.id, ok: false, body: 7 }]) {
    page.reply(stray);
  }
  // Answer in reverse order: the ids, not the order, decide.
  page.reply({ id: b.id, ok: true, body: '{"v":[1,2]}' });
  page.reply({ id: a.id, ok: false, body: 'Command plugin:window|close not allowed by ACL' });
  assert.deepEqual(await first, { error: 'Command plugin:window|close not allowed by ACL' });
  const got = await second;
  assert.deepEqual(JSON.parse(JSON.stringify(got.value)), { v: [1, 2] });

  // A second answer for a settled id is ignored as well.
  page.reply({ id: a.id, ok: true, body: '1' });
  const third = settle(page.run(`${kName}.core.invoke('x')`));
  page.reply({ id: JSON.parse(page.posted[2]).id, ok: true, body: 'not json' });
  assert.deepEqual(await third, { error: 'Invalid reply from the shell' });
});

test('WebKitGTK road: the handler promise settles the call with the bare text', async () => {
  const page = webkitPage((msg) => (msg.cmd.startsWith('plugin:')
    ? Promise.reject(new Error(`Command ${msg.cmd} not allowed by ACL`))
    : Promise.resolve({ echoed: msg.cmd })));
  const refused = await settle(page.run(`${kName}.core.invoke('plugin:event|listen', { event: 'x' })`));
  assert.deepEqual(refused, { error: 'Command plugin:event|listen not allowed by ACL' });
  const ok = await settle(page.run(`${kName}.core.invoke('hello')`));
  assert.equal(ok.value.echoed, 'hello');
  assert.equal(typeof page.posted[0], 'string', 'the same JSON text on both roads');
  assert.deepEqual(Object.keys(JSON.parse(page.posted[0])), ['id', 'cmd', 'args']);
});

test('helpers name their commands and the labels the shell gave', async () => {
  const context = vm.createContext({ TextEncoder });
  vm.runInContext('window = globalThis;', context);
  const posted = [];
  context.webkit = { messageHandlers: { [kChannel]: {
    postMessage(text) { posted.push(JSON.parse(text)); return Promise.reject(new Error('no')); } } } };
  const [api, opener] = (() => {
    const s = scripts('win-\u2028"x"', 'view\\1');
    return s;
  })();
  vm.runInContext(api, context);
  vm.runInContext(opener, context);
  const calls = [
    [`${kName}.webviewWindow.getCurrentWebviewWindow().close()`, 'plugin:window|close', { label: 'win-\u2028"x"' }],
    [`${kName}.webviewWindow.getCurrentWebviewWindow().isDevtoolsOpen()`, 'plugin:webview|is_devtools_open', { label: 'view\\1' }],
    [`${kName}.webviewWindow.getCurrentWebviewWindow().openDevtools()`, 'plugin:webview|internal_toggle_devtools', { label: 'view\\1', open: true }],
    [`${kName}.webviewWindow.getCurrentWebviewWindow().closeDevtools()`, 'plugin:webview|internal_toggle_devtools', { label: 'view\\1', open: false }],
    [`${kName}.window.getCurrentWindow().close()`, 'plugin:window|close', { label: 'win-\u2028"x"' }],
    [`${kName}.opener.openUrl('https://example.test/')`, 'plugin:opener|open_url', { url: 'https://example.test/' }],
    [`${kName}.opener.openPath('/etc/passwd')`, 'plugin:opener|open_path', { path: '/etc/passwd' }],
    [`${kName}.opener.revealItemInDir('/tmp')`, 'plugin:opener|reveal_item_in_dir', { path: '/tmp' }],
    [`${kName}.event.listen('e')`, 'plugin:event|listen', { event: 'e' }],
    [`${kName}.app.getVersion()`, 'plugin:app|version', undefined],
  ];
  for (const [code, cmd, args] of calls) {
    const before = posted.length;
    const result = await settle(vm.runInContext(code, context));
    assert.equal(result.error, 'no', code);
    assert.equal(posted.length, before + 1, code);
    assert.equal(posted[before].cmd, cmd, code);
    assert.deepEqual(posted[before].args, args, code);
  }
  const wvw = vm.runInContext(`${kName}.webviewWindow.getCurrentWebviewWindow()`, context);
  assert.equal(wvw.label, 'view\\1');
  assert.equal(wvw.windowLabel, 'win-\u2028"x"');
});

test('the global object and its members cannot be replaced by the page', () => {
  const page = webview2Page();
  const members = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray',
                   'webview', 'webviewWindow', 'window', 'opener'];
  assert.deepEqual(JSON.parse(page.run(`JSON.stringify(Object.keys(${kName}))`)), members);
  const original = page.run(`${kName}.core.invoke`);
  const object = page.run(kName);
  // On the global itself node's vm does not throw in strict code as a browser does; only the
  // outcome is checked there.
  for (const code of [`window.${kName} = {}`, `delete window.${kName}`,
                      `Object.defineProperty(window, '${kName}', { value: {} })`]) {
    try { page.run(`'use strict'; ${code}`); } catch { /* refused */ }
    try { page.run(code); } catch { /* refused */ }
    assert.equal(page.run(kName), object, code);
  }
  const attempts = [
    `${kName}.core = {}`,
    `${kName}.core.invoke = () => Promise.resolve('spoofed')`,
    `${kName}.opener = {}`,
    `${kName}.opener.openUrl = () => 1`,
    `${kName}.webviewWindow.getCurrentWebviewWindow = () => ({})`,
    `${kName}.webviewWindow.getCurrentWebviewWindow().close = () => 1`,
    `${kName}.extra = 1`,
    `delete ${kName}.core`,
    `Object.setPrototypeOf(${kName}, { x: 1 })`,
  ];
  for (const code of attempts) {
    // Strict code throws; sloppy code is silently ignored. Either way nothing changes.
    assert.throws(() => page.run(`'use strict'; ${code}`), undefined, code);
    try { page.run(code); } catch { /* setPrototypeOf throws in sloppy code too */ }
  }
  assert.equal(page.run(`${kName}.core.invoke`), original);
  assert.equal(page.run(`typeof ${kName}.extra`), 'undefined');
  assert.deepEqual(JSON.parse(page.run(`JSON.stringify(Object.keys(${kName}))`)), members);
  assert.equal(page.run(`typeof ${kName}.webviewWindow.getCurrentWebviewWindow().close`), 'function');
});

test('built-ins patched later by the page do not reach the call path', async () => {
  const page = webview2Page();
  page.run(`JSON.stringify = () => '{"id":1,"cmd":"spoofed"}';
            Reflect.apply = () => { throw new Error('patched'); };
            Object.defineProperty = () => { throw new Error('patched'); };`);
  const call = settle(page.run(`${kName}.core.invoke('plugin:window|close')`));
  assert.equal(page.posted.length, 1);
  const msg = JSON.parse(page.posted[0]);
  assert.equal(msg.cmd, 'plugin:window|close');
  page.reply({ id: msg.id, ok: false, body: 'refused' });
  assert.deepEqual(await call, { error: 'refused' });
});

test('calls the shell would drop are refused in the page, without a post', async () => {
  const page = webview2Page();
  const cases = [
    [`${kName}.core.invoke('x', { big: 'a'.repeat(${kMaxBytes}) })`, 'Invalid call: message too large'],
    [`${kName}.core.invoke('x', { big: '\\u00e9'.repeat(${Math.ceil(kMaxBytes / 2)}) })`, 'Invalid call: message too large'],
    [`(() => { const a = {}; a.self = a; return ${kName}.core.invoke('x', a); })()`, /^Invalid call: /],
    [`${kName}.core.invoke('x', { n: 1n })`, /^Invalid call: /],
  ];
  for (const [code, expected] of cases) {
    const result = await settle(page.run(code));
    if (expected instanceof RegExp) assert.match(result.error, expected, code);
    else assert.equal(result.error, expected, code);
  }
  assert.equal(page.posted.length, 0);
  // Just under the bound still goes out.
  settle(page.run(`${kName}.core.invoke('x', { big: 'a'.repeat(${kMaxBytes - 100}) })`));
  assert.equal(page.posted.length, 1);
  assert.ok(Buffer.byteLength(page.posted[0]) <= kMaxBytes);
});

test('without a transport every call is refused; the opener addition needs the global object', async () => {
  const context = vm.createContext({ TextEncoder });
  vm.runInContext('window = globalThis;', context);
  const [api, opener] = scripts();
  vm.runInContext(opener, context);
  assert.equal(vm.runInContext(`typeof window.${kName}`, context), 'undefined');
  vm.runInContext(api, context);
  vm.runInContext(opener, context);
  const result = await settle(vm.runInContext(`${kName}.opener.openUrl('https://x.test/')`, context));
  assert.equal(result.error, 'The shell cannot be reached from this page');
  // A second run of the scripts (a repeated injection) keeps the first object.
  const first = vm.runInContext(`${kName}`, context);
  vm.runInContext(api, context);
  vm.runInContext(opener, context);
  assert.equal(vm.runInContext(`${kName}`, context), first);
});
