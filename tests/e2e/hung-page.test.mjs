// A page that stops answering: after 10 s the shell asks the operator, in a dialog owned by the
// window, whether to wait or go back home; a page that answers again in time is never asked
// about, and a question whose page answers again closes by itself.
//
// WebKitGTK notices a hung page only when it has input the page does not take (about 3 s
// later), as an operator tapping a frozen screen gives it; so each test presses a key once.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import { descendants } from './lib/processes.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kQuestion = 'La página no responde';
const kHome = '/zorvendarestaurantapp';
const kNotAnswering = /^recovery: web content process does not answer; the operator is asked if it lasts 10 s$/m;
const kAnswers = /^recovery: the page answers again$/m;

after(stopAll);

// Reports once the page script had time to mount its quick-menu bar.
const alive = page({ title: 'Inicio', script: `addEventListener('load', () => setTimeout(() => zvReport('alive', {
  alive: window.zvAltMenuAlive === true, bars: document.querySelectorAll('#zv-alt-bar').length }), 1500));` });

// Spins for ms (Infinity: for ever) shortly after its load, then reports 'done'.
const spinning = (ms) => page({ title: 'Inicio', script: `addEventListener('load', () => setTimeout(() => {
  zvReport('spinning');
  setTimeout(() => { const end = Date.now() + ${ms}; while (Date.now() < end) {} zvReport('done'); }, 300);
}, 500));` });

// The home page: the first load spins, later ones are the live page.
function homeThatSpinsOnce(ms) {
  let served = 0;
  return {
    served: () => served,
    handler: (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(served++ === 0 ? spinning(ms) : alive);
    },
  };
}

// Starts the shell on the spinning page and gives it the input it cannot take; returns when
// the key was pressed.
async function startSpinning(fixture, profile) {
  const app = launchApp({ profile, bus: await startBus(profile) });
  const win = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'spinning', { timeout: 30000 });
  await sleep(600);
  await x.activate(win);
  await x.key('space');
  return { app, win, pressed: Date.now() };
}

const questions = () => x.findWindows({ name: kQuestion });

// Waits for the question; returns it with the time it was first seen.
async function waitForQuestion(timeout) {
  const id = await waitUntil(async () => (await questions())[0], { timeout, interval: 100, what: 'the question' });
  return { id, seen: Date.now() };
}

// When the stderr line first matched, polled as the question is.
function watchLine(app, pattern) {
  const seen = { at: 0 };
  const timer = setInterval(() => { if (!seen.at && pattern.test(app.output())) seen.at = Date.now(); }, 50);
  seen.stop = () => clearInterval(timer);
  return seen;
}

// Presses one of the question's buttons from the keyboard: "Esperar" has the focus, Tab moves
// it to "Volver al inicio".
async function answer(id, button) {
  await x.activate(id);
  if (button === 'Volver al inicio') await x.key('Tab');
  await x.key('space');
}

function transientFor(id) {
  const out = execFileSync('xprop', ['-id', String(id), 'WM_TRANSIENT_FOR']).toString();
  return Number((out.match(/0x[0-9a-f]+/i) || [])[0]);
}

test('a page that spins for ever: asked after 10 s in a dialog over the window; "Volver al inicio" ends it and home loads with the page script', async () => {
  const home = homeThatSpinsOnce(Infinity);
  const fixture = await startFixture({ pages: { [kHome]: home.handler } });
  const profile = makeProfile();
  try {
    const { app, win, pressed } = await startSpinning(fixture, profile);
    const report = watchLine(app, kNotAnswering);
    const question = await waitForQuestion(25000);
    report.stop();
    assert.ok(report.at, `the hang was logged: ${app.output()}`);
    const afterReport = (question.seen - report.at) / 1000;
    assert.ok(afterReport >= 9.8 && afterReport <= 15, `asked ${afterReport} s after the engine's report`);
    console.log(`asked ${(question.seen - pressed) / 1000} s after the key, ${afterReport} s after the report`);
    assert.equal(transientFor(question.id), win, 'the dialog belongs to the main window');
    await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/hung-page-question.png`);

    const spinners = descendants(app.pid, 'WebKitWebProces');
    await answer(question.id, 'Volver al inicio');
    const back = await fixture.waitForReport((r) => r.kind === 'alive', { timeout: 20000, what: 'home loaded again' });
    assert.deepEqual({ href: back.href, alive: back.alive, bars: back.bars },
                     { href: serviceUrl(kHome), alive: true, bars: 1 });
    assert.equal(home.served(), 2, 'home was loaded once more');
    assert.deepEqual(await questions(), [], 'the question is gone');
    assert.match(app.output(), /^recovery: the operator leaves the page; ending its web process$/m);
    assert.match(app.output(), new RegExp(`^recovery: web content process was ended; reloading ${serviceUrl(kHome)}$`, 'm'));
    const left = descendants(app.pid, 'WebKitWebProces').filter((p) => spinners.includes(p));
    assert.deepEqual(left, [], `the hung web process ended (was ${spinners})`);
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('a page that spins for 5 s only is never asked about', async () => {
  const fixture = await startFixture({ pages: { [kHome]: spinning(5000) } });
  const profile = makeProfile();
  try {
    const { app } = await startSpinning(fixture, profile);
    const started = Date.now();
    let asked = false;
    while (Date.now() - started < 16000) {
      if ((await questions()).length) asked = true;
      await sleep(200);
    }
    assert.equal(asked, false, 'no question');
    assert.ok(fixture.reports.some((r) => r.kind === 'done'), 'the page finished its work');
    // The engine did see the hang, and the end of it, so the wait was really called off.
    assert.match(app.output(), kNotAnswering);
    assert.match(app.output(), kAnswers);
    assert.equal(fixture.requests.filter((r) => r.path === kHome).length, 1, 'the page was left alone');
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('"Esperar" asks again 10 s later while the page still spins; the question closes by itself once it answers', async () => {
  const fixture = await startFixture({ pages: { [kHome]: spinning(30000) } });
  const profile = makeProfile();
  try {
    const { app } = await startSpinning(fixture, profile);
    const first = await waitForQuestion(25000);
    await answer(first.id, 'Esperar');
    const waited = Date.now();
    await waitUntil(async () => (await questions()).length === 0, { timeout: 3000, what: 'the question closed' });
    assert.match(app.output(), /^recovery: the operator waits; asked again in 10 s if the page still does not answer$/m);

    const second = await waitForQuestion(15000);
    const again = (second.seen - waited) / 1000;
    assert.ok(again >= 9.8 && again <= 13, `asked again ${again} s after "Esperar"`);
    // No key from here on: the page's own end closes the question.
    const done = await fixture.waitForReport((r) => r.kind === 'done', { timeout: 20000, what: 'the spin over' });
    await waitUntil(async () => (await questions()).length === 0,
                    { timeout: 5000, what: 'the question closed by itself' });
    console.log(`closed ${(Date.now() - done.time) / 1000} s after the page answered`);
    assert.match(app.output(), kAnswers);
    assert.equal(fixture.requests.filter((r) => r.path === kHome).length, 1, 'the page was kept');
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
