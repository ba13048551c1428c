// Page calls into the shell from the real window: every shell command refused with its exact
// text from a hosted page and from a page of the local content origin, the interface helpers
// and raw posts on the channel refused alike, and the quick menu's "Salir" and "DevTools"
// leaving the window open and the developer tools shut.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const kTitle = 'Zorvenda Restaurant';
const kVocabulary = JSON.parse(fs.readFileSync(path.join(here, 'fixtures/permissions/vocabulary.json'), 'utf8'));
const kNames = kVocabulary.flatMap((g) =>
  g.commands.map((c) => `plugin:${g.key.replace(/^core:/, '')}|${c}`));
const refusal = (name) => `Command ${name} not allowed by ACL`;
const probeApp = () => path.resolve(process.env.ZV_PERMISSIONS_PROBE_APP ||
  path.join(path.dirname(process.env.ZV_COUNTING_APP), 'zv-e2e-permissions-probe'));

// Every outcome must be a rejection whose value is exactly the expected text.
function assertAllRefused(results) {
  assert.equal(results.length, kNames.length);
  const wrong = results.filter((r, i) =>
    r.name !== kNames[i] || r.type !== 'string' || r.rejected !== refusal(kNames[i]) || 'resolved' in r);
  assert.deepEqual(wrong, [], `${wrong.length} calls not refused as expected`);
}

// The hosted home page: calls through the interface, raw posts around it, then the quick
// menu's two shell commands. Everything it sees goes to the fixture.
const home = page({
  title: 'Inicio',
  body: '<h1>Inicio</h1>',
  script: `
const kNames = ${JSON.stringify(kNames)};
const warnings = [];
const warn = console.warn;
console.warn = function (...args) { warnings.push(args.map(String)); return warn.apply(console, args); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A call that neither settles nor is refused within 5 s would be a shell that hangs.
const settle = (p) => Promise.race([
  Promise.resolve(p).then((v) => ({ resolved: v === undefined ? null : v }),
                          (e) => ({ type: typeof e, rejected: e && e.message !== undefined ? e.message : String(e) })),
  sleep(5000).then(() => ({ pending: true }))]);

async function calls() {
  const api = window.__ZV_SHELL__;
  if (!api) return zvReport('calls', { interface: false });
  const d = Object.getOwnPropertyDescriptor(window, '__ZV_SHELL__');
  const shape = { members: Object.keys(api), opener: Object.keys(api.opener || {}),
                  frozen: Object.isFrozen(api), configurable: d.configurable, writable: d.writable };
  const results = [];
  for (const name of kNames) results.push(Object.assign({ name }, await settle(api.core.invoke(name, {}))));
  const win = api.webviewWindow.getCurrentWebviewWindow();
  const helpers = {
    close: await settle(win.close()),
    isDevtoolsOpen: await settle(win.isDevtoolsOpen()),
    openDevtools: await settle(win.openDevtools()),
    openUrl: await settle(api.opener.openUrl('https://example.com/')),
    openUrlRaw: await settle(api.core.invoke('plugin:opener|open_url', { url: 'https://example.com/' })),
    openPath: await settle(api.opener.openPath('/etc/hostname')),
    notFound: await settle(api.core.invoke('zv_missing', {})),
    fetchChannel: await settle(api.core.invoke('plugin:__shell|fetch_channel_data', { id: 1 })),
  };
  // Straight to the channel, around the interface.
  const channel = window.webkit.messageHandlers.zvShellIpc;
  const rawCases = {
    notJson: 'hello', empty: '', number: 5, nil: null, object: { id: 1, cmd: 'plugin:window|close' },
    array: '[1,"plugin:window|close"]', noId: '{"cmd":"plugin:window|close"}',
    idText: '{"id":"1","cmd":"plugin:window|close"}', noCmd: '{"id":77}',
    deep: '{"id":78,"cmd":"x","args":' + '['.repeat(5000) + ']'.repeat(5000) + '}',
    huge: '{"id":79,"cmd":"plugin:window|close","args":{"a":"' + 'a'.repeat(16 << 20) + '"}}',
    close: '{"id":80,"cmd":"plugin:window|close","args":{"label":"main"}}',
    // A whole call, then a NUL and what the shell must not skip.
    nul: '{"id":81,"cmd":"x","args":{}}\\u0000' + '['.repeat(200),
  };
  const raw = {};
  for (const [key, message] of Object.entries(rawCases)) {
    let sent;
    try { sent = channel.postMessage(message); } catch (e) { sent = Promise.reject(e); }
    raw[key] = await settle(sent);
  }
  // A sub-frame gets no interface, and the channel refuses it as well.
  const f = document.createElement('iframe');
  f.srcdoc = '<p>frame</p>';
  await new Promise((resolve) => { f.onload = resolve; document.body.appendChild(f); });
  const fw = f.contentWindow;
  const fchannel = fw.webkit && fw.webkit.messageHandlers && fw.webkit.messageHandlers.zvShellIpc;
  const frame = { api: typeof fw.__ZV_SHELL__, channel: !!fchannel,
                  close: fchannel ? await settle(fchannel.postMessage('{"id":90,"cmd":"plugin:window|close"}')) : null };
  const afterwards = await settle(api.core.invoke('plugin:window|close', {}));
  zvReport('calls', { interface: true, shape, results, helpers, raw, frame, afterwards });
}

async function buttons() {
  await sleep(1000);
  for (let i = 0; i < 100 && !document.querySelector('#zv-alt-bar [data-act="salir"]'); ++i) await sleep(50);
  const bar = document.getElementById('zv-alt-bar');
  if (!bar) return zvReport('buttons', { bar: false });
  const before = { width: innerWidth, height: innerHeight };
  bar.querySelector('[data-act="devtools"]').click();
  await sleep(1500);
  bar.querySelector('[data-act="salir"]').click();
  await sleep(1500);
  const salir = bar.querySelector('[data-act="salir"]').getBoundingClientRect();
  window.zvTrustedClicks = 0;
  addEventListener('click', (e) => { if (e.isTrusted && e.target.closest('[data-act="salir"]')) window.zvTrustedClicks++; }, true);
  zvReport('buttons', { bar: true, warnings, before, after: { width: innerWidth, height: innerHeight },
                        salir: { x: salir.x + salir.width / 2, y: salir.y + salir.height / 2 } });
}

addEventListener('load', () => calls().then(buttons).catch((e) => zvReport('failed', { error: String(e) })));
setInterval(() => zvReport('alive', { clicks: window.zvTrustedClicks || 0, warnings: warnings.length }), 500);
`,
});

after(stopAll);

test('hosted page: every shell call refused with its text, the window stays open', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus });
    const win = await x.waitForWindow({ pid: app.pid, name: kTitle });
    const report = await fixture.waitForReport((r) => r.kind === 'calls' || r.kind === 'failed',
                                               { what: 'calls report', timeout: 60000 });
    assert.equal(report.kind, 'calls', report.error);
    assert.equal(report.interface, true, 'no global interface in the hosted page');

    assert.deepEqual(report.shape.members, ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks',
                                            'path', 'tray', 'webview', 'webviewWindow', 'window', 'opener']);
    assert.deepEqual(report.shape.opener, ['openPath', 'openUrl', 'revealItemInDir']);
    assert.equal(report.shape.frozen, true);
    assert.equal(report.shape.configurable, false);
    assert.equal(report.shape.writable, false);

    // The page waits a second before pressing the buttons: count the windows before that.
    const windowsBefore = await x.findWindows({ pid: app.pid });
    assertAllRefused(report.results);

    const h = report.helpers;
    const expectText = (outcome, text, what) => assert.deepEqual(outcome, { type: 'string', rejected: text }, what);
    expectText(h.close, refusal('plugin:window|close'), 'close helper');
    expectText(h.isDevtoolsOpen, refusal('plugin:webview|is_devtools_open'), 'devtools query');
    expectText(h.openDevtools, refusal('plugin:webview|internal_toggle_devtools'), 'devtools toggle');
    expectText(h.openUrl, refusal('plugin:opener|open_url'), 'openUrl helper');
    expectText(h.openUrlRaw, refusal('plugin:opener|open_url'), 'open_url with an https address');
    expectText(h.openPath, refusal('plugin:opener|open_path'), 'openPath helper');
    expectText(h.notFound, 'Command zv_missing not found', 'name without prefix');
    expectText(h.fetchChannel, 'Channel not found: no channel is open', 'channel fetch');

    // Raw posts: each one refused (never resolved, never left hanging), known texts exact.
    for (const [key, outcome] of Object.entries(report.raw)) {
      assert.ok('rejected' in outcome, `raw ${key}: ${JSON.stringify(outcome)}`);
    }
    assert.equal(report.raw.noCmd.rejected, 'Invalid call: "cmd" must be a string');
    assert.equal(report.raw.deep.rejected, 'Invalid call: nested too deeply');
    assert.equal(report.raw.close.rejected, refusal('plugin:window|close'));
    assert.equal(report.raw.nul.rejected, 'Invalid call: not valid JSON');
    assert.equal(report.frame.api, 'undefined', 'the interface leaked into a sub-frame');
    if (report.frame.channel) assert.ok('rejected' in report.frame.close, JSON.stringify(report.frame));
    assert.deepEqual(report.afterwards, { type: 'string', rejected: refusal('plugin:window|close') },
                     'the shell still answers after the bad input');

    // The quick menu: DevTools refused and logged, Salir refused silently; nothing changed.
    const buttons = await fixture.waitForReport((r) => r.kind === 'buttons', { what: 'buttons report', timeout: 20000 });
    assert.equal(buttons.bar, true, 'no quick-menu bar');
    const devtools = buttons.warnings.filter((w) => w[0] === 'DevTools error:');
    assert.equal(devtools.length, 1, JSON.stringify(buttons.warnings));
    assert.match(devtools[0][1], /Command plugin:webview\|is_devtools_open not allowed by ACL/);
    assert.equal(buttons.warnings.filter((w) => w[0] === 'Acción falló:').length, 0);
    assert.deepEqual(buttons.after, buttons.before, 'the page area changed (developer tools docked?)');

    // Salir once more by hand: Alt shows the bar, then a real click on the button.
    const g = await x.geometry(win);
    await x.activate(win);
    await x.key('alt');
    await sleep(300);
    const run = promisify(execFile);
    await run('xdotool', ['mousemove', String(Math.round(g.x + buttons.salir.x)), String(Math.round(g.y + buttons.salir.y))]);
    await run('xdotool', ['click', '1']);
    const seen = fixture.reports.length;
    const alive = await waitUntil(() => fixture.reports.slice(seen).find((r) => r.kind === 'alive' && r.clicks > 0),
                                  { what: 'the real click on Salir', timeout: 5000 });
    assert.equal(alive.warnings, buttons.warnings.length, 'Salir logged something');

    await sleep(1500);
    assert.ok(app.running(), 'the shell ended');
    assert.deepEqual(await x.findWindows({ pid: app.pid, name: kTitle }), [win]);
    assert.deepEqual(await x.findWindows({ pid: app.pid }), windowsBefore, 'a window came or went');
    const later = fixture.reports.length;
    await waitUntil(() => fixture.reports.slice(later).some((r) => r.kind === 'alive'),
                    { what: 'the page still running', timeout: 5000 });
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('local content origin: every shell call refused with its text', async (t) => {
  if (!fs.existsSync(probeApp())) {
    t.skip(`no probe build at ${probeApp()}`);
    return;
  }
  const fixture = await startFixture({
    pages: {
      '/zorvendarestaurantapp': page({ title: 'Inicio' }),
      '/e2e/permissions/names': { type: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' },
                                  body: JSON.stringify(kNames) },
    },
  });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus, binary: probeApp() });
    const win = await x.waitForWindow({ pid: app.pid, name: kTitle });
    const report = await fixture.waitForReport((r) => r.kind === 'local-calls',
                                               { what: 'local calls report', timeout: 60000 });
    assert.equal(report.error, undefined, report.error);
    assert.match(report.href, /^zvapp:\/\/localhost\//);
    assert.equal(report.interface, true, 'no global interface in the local page');
    assert.ok(report.members.includes('opener'));
    assertAllRefused(report.results);
    await sleep(1000);
    assert.ok(app.running(), 'the shell ended');
    assert.deepEqual(await x.findWindows({ pid: app.pid, name: kTitle }), [win]);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
