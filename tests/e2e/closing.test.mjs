// Closing the window with an order half typed: the page is asked first. A page whose
// beforeunload handler objects gets the leave question, and the window stays when the operator
// stays; a page without one closes at once; a hung page never keeps the window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
const kQuestion = '¿Salir de esta página\\?'; // a pattern: the question mark is literal

after(stopAll);

// An order form that reports what was typed on request; `guard` adds the handler.
const order = ({ guard, spin = false }) => page({
  title: 'Inicio',
  body: '<input id="pedido" autofocus>',
  script: `
  ${guard ? `addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });` : ''}
  addEventListener('load', () => {
    document.getElementById('pedido').focus();
    document.getElementById('pedido').addEventListener('input', (e) => {
      zvReport('typed', { value: e.target.value });
      ${spin ? `setTimeout(() => { zvReport('spinning'); for (;;) {} }, 200);` : ''}
    });
    zvReport('ready');
  });`,
});

async function start(html) {
  const fixture = await startFixture({ pages: { [kHome]: html } });
  const profile = makeProfile();
  const app = launchApp({ profile, bus: await startBus(profile) });
  const main = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000 });
  await sleep(500);
  // The operator types: a page may ask before leaving only after the operator touched it.
  await x.activate(main);
  await x.key('2', 'space', 'c', 'a', 'f', 'e');
  await fixture.waitForReport((r) => r.kind === 'typed' && r.value.length >= 1, { timeout: 10000 });
  return { fixture, profile, app, main };
}

async function finish({ fixture, profile }) {
  await stopAll();
  await fixture.close();
  profile.remove();
}

const questions = () => x.findWindows({ name: kQuestion });

function transientFor(id) {
  const out = execFileSync('xprop', ['-id', String(id), 'WM_TRANSIENT_FOR']).toString();
  return Number((out.match(/0x[0-9a-f]+/i) || [])[0]);
}

test('a page with a handler asks; "Quedarse" keeps the window and the order, "Salir" closes it', async () => {
  const s = await start(order({ guard: true }));
  try {
    await x.closeWindow(s.main);
    const first = await waitUntil(async () => (await questions())[0], { timeout: 10000, what: 'the leave question' });
    assert.equal(transientFor(first), s.main, 'the question belongs to the window');
    await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/closing-question.png`);
    // "Quedarse" has the focus: keeping the work is the default.
    await x.activate(first);
    await x.key('space');
    await waitUntil(async () => (await questions()).length === 0, { timeout: 5000, what: 'the question closed' });
    await sleep(7000); // longer than the wait for a silent page
    assert.ok(s.app.running(), 'the window stays');
    assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main]);
    assert.match(s.app.output(), /^close: the operator stays on the page; the window stays open$/m);
    // The order is still there: one more key is added to what was typed.
    await x.activate(s.main);
    await x.key('s');
    const typed = await s.fixture.waitForReport((r) => r.kind === 'typed' && r.value.endsWith('s'), { timeout: 10000 });
    assert.ok(typed.value.length > 1, `the order kept (${typed.value})`);

    await x.closeWindow(s.main);
    const second = await waitUntil(async () => (await questions())[0], { timeout: 10000, what: 'the question again' });
    await x.activate(second);
    await x.key('Tab');
    await x.key('space');
    const exit = await exitWithin(s.app, 15000);
    assert.equal(exit.code, 0);
    assert.match(s.app.output(), /^close: the operator leaves the page$/m);
  } finally {
    await finish(s);
  }
});

test('a page without a handler closes at once', async () => {
  const s = await start(order({ guard: false }));
  try {
    const asked = Date.now();
    await x.closeWindow(s.main);
    const exit = await exitWithin(s.app, 15000);
    assert.equal(exit.code, 0);
    console.log(`closed ${(Date.now() - asked) / 1000} s after Alt+F4`);
    assert.match(s.app.output(), /^close: the page lets the window go$/m);
    assert.doesNotMatch(s.app.output(), /did not answer/);
  } finally {
    await finish(s);
  }
});

test('a hung page does not keep the window', async () => {
  const s = await start(order({ guard: true, spin: true }));
  try {
    await s.fixture.waitForReport((r) => r.kind === 'spinning', { timeout: 10000 });
    await sleep(500);
    const asked = Date.now();
    await x.closeWindow(s.main);
    // The engine may let a hung page's view go by itself; otherwise the shell's wait ends.
    const exit = await exitWithin(s.app, 20000);
    console.log(`closed ${(Date.now() - asked) / 1000} s after Alt+F4`);
    assert.equal(exit.code, 0);
    assert.match(s.app.output(), /^close: (the page lets the window go|the page did not answer within 5 s; closing the window)$/m);
  } finally {
    await finish(s);
  }
});

test('SIGTERM does not ask', async () => {
  const s = await start(order({ guard: true }));
  try {
    process.kill(s.app.pid, 'SIGTERM');
    const exit = await exitWithin(s.app, 10000);
    assert.equal(exit.code, 0);
    assert.deepEqual(await questions(), []);
  } finally {
    await finish(s);
  }
});
