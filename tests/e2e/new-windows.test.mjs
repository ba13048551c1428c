// Windows a page opens: a window of the shell, owned by the main window and over it, sized
// from the request, titled by its page, with page calls refused and no quick-menu bar; the
// opener writes into it, prints it and closes it, and it never outlives the main window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';

after(stopAll);

function transientFor(id) {
  try {
    const out = execFileSync('xprop', ['-id', String(id), 'WM_TRANSIENT_FOR']).toString();
    return Number((out.match(/0x[0-9a-f]+/i) || [])[0]);
  } catch {
    return 0; // gone meanwhile
  }
}

// The visible windows the main window owns.
const ownedBy = async (main) => (await x.findWindows({})).filter((w) => transientFor(w) === main);

// What a page the main window opened reports about itself: its bar and its road into the shell.
const childProbe = `addEventListener('load', () => setTimeout(async () => {
  const api = window.__ZV_SHELL__;
  let call = 'no interface';
  if (api) {
    try { await api.core.invoke('plugin:window|close', {}); call = 'resolved'; }
    catch (e) { call = 'refused'; }
  }
  zvReport('child', { bars: document.querySelectorAll('#zv-alt-bar').length, call });
}, 1500));`;

async function start(pages) {
  const fixture = await startFixture({ pages });
  const profile = makeProfile();
  const app = launchApp({ profile, bus: await startBus(profile) });
  const main = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'loaded' && r.href === serviceUrl(kHome), { timeout: 30000 });
  return { fixture, profile, app, main };
}

async function finish({ fixture, profile }) {
  await stopAll();
  await fixture.close();
  profile.remove();
}

test('the ticket pattern: the opener writes a ticket into a window over the main one, prints it and closes it', async () => {
  const ticket = `addEventListener('load', () => setTimeout(() => {
    const w = window.open('', 'ticket', 'width=320,height=480');
    if (!w) return zvReport('opened', { window: false });
    w.document.write('<!doctype html><title>Ticket 42</title><p>Mesa 4: 2 cafés</p>');
    w.document.close();
    zvReport('opened', { window: true, title: w.document.title });
    setTimeout(() => { w.print(); zvReport('printed'); w.close(); }, 1500);
  }, 500));`;
  const s = await start({ [kHome]: page({ title: 'Inicio', script: ticket }) });
  try {
    const opened = await s.fixture.waitForReport((r) => r.kind === 'opened', { timeout: 15000 });
    assert.deepEqual({ window: opened.window, title: opened.title }, { window: true, title: 'Ticket 42' });
    const child = await x.waitForWindow({ name: 'Ticket 42' }, 10000);
    assert.equal(transientFor(child), s.main, 'the ticket window belongs to the main window');
    const size = await x.geometry(child);
    assert.deepEqual({ width: size.width, height: size.height }, { width: 320, height: 480 });
    // The print dialog is the engine's own, over the ticket.
    const print = await x.waitForWindow({ name: 'Print' }, 15000);
    await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/new-window-ticket-print.png`);
    await x.activate(print);
    await x.key('Escape');
    await s.fixture.waitForReport((r) => r.kind === 'printed', { timeout: 10000 });
    await waitUntil(async () => (await x.findWindows({ name: 'Ticket 42' })).length === 0,
                    { timeout: 10000, what: 'the ticket window closed by its opener' });
    assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main]);
    assert.match(s.app.output(), /^window: the page opens a window of 320x480 /m);
    assert.ok(s.app.running());
  } finally {
    await finish(s);
  }
});

test('a target="_blank" link opens a window of the shell without the bar and with calls refused; window.close() closes it', async () => {
  const link = `addEventListener('load', () => setTimeout(() => {
    const a = document.createElement('a');
    a.href = '${kHome}/recibo'; a.target = '_blank'; a.textContent = 'recibo';
    document.body.append(a); a.click();
  }, 500));`;
  const recibo = page({ title: 'Recibo', script: childProbe + `
    addEventListener('load', () => setTimeout(() => window.close(), 4000));` });
  const s = await start({ [kHome]: page({ title: 'Inicio', script: link }), [`${kHome}/recibo`]: recibo });
  try {
    const child = await x.waitForWindow({ name: 'Recibo' }, 15000);
    assert.equal(transientFor(child), s.main);
    const size = await x.geometry(child);
    assert.deepEqual({ width: size.width, height: size.height }, { width: 480, height: 640 });
    const report = await s.fixture.waitForReport((r) => r.kind === 'child', { timeout: 15000 });
    // (A _blank link has no opener: the engine makes it noopener, as browsers do.)
    assert.deepEqual({ bars: report.bars, call: report.call }, { bars: 0, call: 'refused' });
    await waitUntil(async () => (await x.findWindows({ name: 'Recibo' })).length === 0,
                    { timeout: 15000, what: 'the window closed by its own page' });
    assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main]);
    assert.ok(s.app.running(), 'the shell runs on');
  } finally {
    await finish(s);
  }
});

test('closing the main window with a child open ends the program and the child with it', async () => {
  const opener = `addEventListener('load', () => setTimeout(() => {
    window.open('${kHome}/cuenta', 'cuenta', 'width=400,height=300');
  }, 500));`;
  const s = await start({ [kHome]: page({ title: 'Inicio', script: opener }),
                          [`${kHome}/cuenta`]: page({ title: 'Cuenta' }) });
  try {
    await x.waitForWindow({ name: 'Cuenta' }, 15000);
    await x.closeWindow(s.main);
    const exit = await exitWithin(s.app, 15000);
    assert.equal(exit.code, 0);
    assert.deepEqual(await x.findWindows({ name: 'Cuenta' }), [], 'the child went with the main window');
  } finally {
    await finish(s);
  }
});

test('a child sent to a blocked address does not stay', async () => {
  const opener = `addEventListener('load', () => setTimeout(() => {
    const w = window.open('/cambiarusuario', 'otro', 'width=400,height=300');
    zvReport('opened', { window: !!w });
  }, 500));`;
  const s = await start({ [kHome]: page({ title: 'Inicio', script: opener }),
                          '/cambiarusuario': page({ title: 'Cambiar usuario' }) });
  try {
    await s.fixture.waitForReport((r) => r.kind === 'opened', { timeout: 15000 });
    await s.fixture.waitForRequest('/cambiarusuario', { timeout: 15000 });
    await sleep(3000);
    assert.deepEqual(await x.findWindows({ name: 'Cambiar usuario' }), [], 'the blocked page is not shown');
    assert.deepEqual(await ownedBy(s.main), [], 'no window of the page is left');
    assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main]);
    assert.ok(s.app.running());
  } finally {
    await finish(s);
  }
});
