// The quick-menu bar in the real window when the page gets in its way: the hidden bar keeps
// out of the keyboard's way, and copies of the bar made by the page are replaced.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

after(stopAll);

const run = promisify(execFile);

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
// Shift+Tab as X sends it (xdotool's "shift+Tab" does not always arrive shifted).
const kShiftTab = 'ISO_Left_Tab';

// Starts the shell on a home page of the test's own; returns what the test drives it with.
async function openShell(pages) {
  const fixture = await startFixture({ pages });
  const profile = makeProfile();
  const app = launchApp({ profile, bus: await startBus(profile) });
  const win = await x.waitForWindow({ pid: app.pid, name: kTitle });
  return {
    fixture,
    app,
    win,
    async close() {
      await stopAll();
      await fixture.close();
      profile.remove();
    },
  };
}

// A form whose page reports every focus change (where, and whether the bar was shown), each
// submission (kept from navigating), and its loads; "ready" once the shell's evaluations and
// the flash are long over, with the first field focused.
const formScript = `
  const log = [];
  const shown = () => { const b = document.getElementById('zv-alt-bar'); return !!b && b.classList.contains('zv-visible'); };
  const where = (el) => {
    const bar = document.getElementById('zv-alt-bar');
    if (bar && el && bar.contains(el)) return 'bar:' + el.getAttribute('data-act');
    return !el || el === document.body ? 'body' : el.id;
  };
  const note = (entry) => { log.push(entry); zvReport('log', { log }); };
  addEventListener('focusin', (e) => note(['focus', where(e.target), shown()]), true);
  addEventListener('focusout', () => setTimeout(() => {
    if (document.activeElement === document.body || !document.activeElement) note(['focus', 'body', shown()]);
  }), true);
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.id === 'zv-clearing-overlay') note(['overlay']);
  }).observe(document.documentElement, { childList: true, subtree: true });
  addEventListener('submit', (e) => { e.preventDefault(); note(['submit']); });
  addEventListener('load', () => setTimeout(() => {
    document.getElementById('mesa').focus();
    zvReport('ready', { shown: shown() });
  }, 2500));
`;
const formBody = `<form><input id="mesa"><input id="platos"><textarea id="nota"></textarea>
  <button id="enviar">Enviar</button></form>`;

test('the hidden bar takes no focus from Tab; shown with Alt, Tab reaches its buttons and Enter presses one', async () => {
  const shell = await openShell({ [kHome]: page({ title: 'Pedido', body: formBody, script: formScript }) });
  const { fixture, win } = shell;
  try {
    const ready = await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000, what: 'form page' });
    assert.equal(ready.shown, false);
    const loads = () => fixture.reportsOf('loaded').length;
    const loadsAtStart = loads();
    const log = () => fixture.reportsOf('log').reduce((a, r) => (r.log.length > a.length ? r.log : a), []);
    const focusPath = (from) => log().slice(from).filter((e) => e[0] === 'focus').map((e) => e[1]);
    await x.activate(win);
    const press = async (...keys) => {
      for (const k of keys) {
        await x.key(k);
        await sleep(150);
      }
    };
    // Tab until `where` has focus; the places passed on the way, `where` last.
    const tabTo = async (where, key = 'Tab') => {
      const from = log().length;
      for (let i = 0; i < 10; i++) {
        await press(key);
        const path = focusPath(from);
        if (path.at(-1) === where) return path;
      }
      assert.fail(`${where} never got focus: ${focusPath(from).join(' ')} ${JSON.stringify(log())}`);
    };

    // Hidden: past the last field Tab goes elsewhere, and Enter there presses nothing.
    await press('Tab', 'Tab', 'Tab', 'Tab');
    await press('Return', 'Tab', 'Tab', 'Return');
    await sleep(500);
    const hiddenPath = focusPath(0);
    assert.deepEqual(hiddenPath.filter((w) => w.startsWith('bar:')), [], hiddenPath.join(' '));
    assert.deepEqual(hiddenPath.slice(0, 4), ['mesa', 'platos', 'nota', 'enviar'], hiddenPath.join(' '));
    assert.ok(!['mesa', 'platos', 'nota', 'enviar'].includes(hiddenPath[4]), hiddenPath.join(' '));
    assert.equal(loads(), loadsAtStart, 'a hidden button was pressed');

    // Shown: Tab reaches the three visible buttons, Shift+Tab goes back.
    await press('alt');
    assert.deepEqual((await tabTo('bar:salir')).slice(-3), ['bar:inicio', 'bar:borrar_cache', 'bar:salir']);
    assert.deepEqual(await tabTo('bar:borrar_cache', kShiftTab), ['bar:borrar_cache']);
    // Hidden with a button focused: the button lets go of the focus, and Enter does nothing.
    const before = log().length;
    await press('alt');
    await sleep(300);
    await press('Return', 'space');
    await sleep(500);
    assert.deepEqual(focusPath(before), ['body']);
    assert.deepEqual(log().slice(before).filter((e) => e[0] === 'overlay'), [], 'the hidden button was pressed');
    // Shown again: Enter on Inicio goes home.
    await press('alt');
    await tabTo('bar:inicio', kShiftTab);
    assert.ok(log().filter((e) => e[0] === 'focus' && e[1].startsWith('bar:')).every((e) => e[2]),
              JSON.stringify(log()));
    await press('Return');
    await waitUntil(() => loads() > loadsAtStart, { timeout: 10000, what: 'home page after Inicio' });
  } finally {
    await shell.close();
  }
});

// A page that copies its body's markup back into itself when the test says so: right away
// (the bar hidden), or while a freshly mounted bar flashes (it removes the bar, waits for the
// watchdog's new one and copies it 200 ms later). It reports the bars and strips it sees, how
// many of them are its copies, and where Inicio is.
const copyScript = `
  const made = new Set();
  const all = () => [...document.querySelectorAll('#zv-alt-bar, #zv-alt-edge')];
  const shown = () => { const b = document.getElementById('zv-alt-bar'); return !!b && b.classList.contains('zv-visible'); };
  const copyBody = () => {
    const before = new Set(all());
    document.body.innerHTML = document.body.innerHTML;
    for (const e of all()) if (!before.has(e)) made.add(e);
    zvReport('copied', { shown: shown(), copies: all().filter((e) => made.has(e)).length });
  };
  let last = '';
  const watch = () => {
    const inicio = document.querySelector('#zv-alt-bar [data-act="inicio"]');
    const r = inicio ? inicio.getBoundingClientRect() : { x: 0, y: 0, width: 0, height: 0 };
    const state = { bars: document.querySelectorAll('#zv-alt-bar').length,
                    edges: document.querySelectorAll('#zv-alt-edge').length,
                    copies: all().filter((e) => made.has(e)).length, shown: shown(),
                    inicio: [r.x + r.width / 2, r.y + r.height / 2] };
    const text = JSON.stringify(state);
    if (text !== last) { last = text; zvReport('state', state); }
  };
  let done = '';
  const next = () => fetch('/e2e/next').then((r) => r.text()).then((t) => {
    if (t === done) return;
    done = t;
    if (t.startsWith('copy')) copyBody();
    if (t.startsWith('flash-copy')) {
      const old = document.getElementById('zv-alt-bar');
      old.remove();
      const wait = setInterval(() => {
        const bar = document.getElementById('zv-alt-bar');
        if (bar && bar !== old && shown()) { clearInterval(wait); setTimeout(copyBody, 200); }
      }, 20);
    }
  }).catch(() => {});
  addEventListener('load', () => setTimeout(() => {
    setInterval(watch, 50);
    setInterval(next, 100);
    zvReport('ready', {});
  }, 2500));
`;

test('a bar the page copied is replaced within a tick by one that hides, answers Alt and works', async () => {
  let next = '';
  const shell = await openShell({
    [kHome]: page({ title: 'Mesas', body: '<main id="app"><h1>Mesas</h1></main>', script: copyScript }),
    '/e2e/next': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
      res.end(next);
    },
  });
  const { fixture, win } = shell;
  try {
    await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000, what: 'page ready' });
    const latest = () => fixture.reportsOf('state').at(-1);
    const clean = (s) => s && s.bars === 1 && s.edges === 1 && s.copies === 0;
    for (const [command, shownAtCopy] of [['copy:1', false], ['flash-copy:2', true]]) {
      const seen = fixture.reports.length;
      next = command;
      const copied = await waitUntil(() => fixture.reports.slice(seen).find((r) => r.kind === 'copied'),
                                     { timeout: 10000, what: `${command} done` });
      assert.equal(copied.shown, shownAtCopy, command);
      assert.ok(copied.copies >= 2, `${command}: the page made no copies`);
      const fixed = await waitUntil(() => fixture.reports.slice(seen).find(
        (r) => r.kind === 'state' && r.time >= copied.time && clean(r)), { timeout: 5000, what: `${command}: one bar again` });
      // One tick of 1200 ms, and the page's own 50 ms look.
      assert.ok(fixed.time - copied.time <= 1400, `${command}: ${fixed.time - copied.time} ms`);
      assert.equal(fixed.shown, true, `${command}: the new bar flashes`);
      await waitUntil(() => clean(latest()) && !latest().shown, { timeout: 3000, what: `${command}: the bar hides` });
    }
    await x.activate(win);
    await x.key('alt');
    const shown = await waitUntil(() => clean(latest()) && latest().shown && latest(),
                                  { timeout: 3000, what: 'the bar shown by Alt' });
    const loadsBefore = fixture.reportsOf('loaded').length;
    const at = await x.geometry(win);
    const [bx, by] = shown.inicio;
    await run('xdotool', ['mousemove', String(Math.round(at.x + bx)), String(Math.round(at.y + by)), 'click', '1']);
    await waitUntil(() => fixture.reportsOf('loaded').length > loadsBefore,
                    { timeout: 10000, what: 'home page after Inicio' });
  } finally {
    await shell.close();
  }
});

// A page whose storage calls never settle. It reports the overlay coming and going (the
// observer only speaks once the alert has let the page go on), every console warning, and
// each alert: when it was asked for, whether the overlay was still up, and when the
// operator's answer let the page go on.
const hangScript = `
  const never = () => new Promise(() => {});
  if (window.CacheStorage) CacheStorage.prototype.keys = never;
  if (window.ServiceWorkerContainer) ServiceWorkerContainer.prototype.getRegistrations = never;
  if (window.IDBFactory) IDBFactory.prototype.databases = never;
  const found = localStorage.getItem('pedido');
  localStorage.setItem('pedido', '12');
  const warn = console.warn;
  console.warn = function (...args) { zvReport('warning', { args: args.map(String) }); return warn.apply(console, args); };
  const alertFn = window.alert;
  window.alert = function (message) {
    const asked = Date.now();
    const overlay = !!document.getElementById('zv-clearing-overlay');
    const result = alertFn.call(window, message);
    zvReport('alert', { message, overlay, asked, answered: Date.now() });
    return result;
  };
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) if (n.id === 'zv-clearing-overlay') zvReport('overlay', { up: true, at: Date.now() });
      for (const n of r.removedNodes) if (n.id === 'zv-clearing-overlay') zvReport('overlay', { up: false, at: Date.now() });
    }
  }).observe(document.documentElement, { childList: true, subtree: true });
  addEventListener('load', () => setTimeout(() => {
    const r = document.querySelector('#zv-alt-bar [data-act="borrar_cache"]').getBoundingClientRect();
    zvReport('ready', { button: [r.x + r.width / 2, r.y + r.height / 2], found,
                        bars: document.querySelectorAll('#zv-alt-bar').length });
  }, 2500));
`;

test('a clearing whose storage calls never answer ends after 15 s: overlay gone, a warning, the alert, a reload', async () => {
  const shell = await openShell({ [kHome]: page({ title: 'Caja', body: '<h1>Caja</h1>', script: hangScript }) });
  const { fixture, win } = shell;
  try {
    const ready = await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000, what: 'page ready' });
    const at = await x.geometry(win);
    await x.activate(win);
    await x.key('alt');
    await sleep(300);
    const [bx, by] = ready.button;
    await run('xdotool', ['mousemove', String(Math.round(at.x + bx)), String(Math.round(at.y + by)), 'click', '1']);
    const up = await fixture.waitForReport((r) => r.kind === 'overlay' && r.up, { timeout: 5000, what: 'overlay' });

    // The alert blocks the page, so nothing more is heard from it until the operator answers.
    await sleep(15000 + 1500);
    await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/clearing-timeout-alert.png`);
    const pressed = Date.now();
    await x.key('Return');
    const alert = await fixture.waitForReport((r) => r.kind === 'alert', { timeout: 5000, what: 'the alert' });
    assert.equal(alert.message, 'Caché local borrada. Se recargará.');
    assert.equal(alert.overlay, false, 'the overlay was still up at the alert');
    const waited = alert.asked - up.at;
    assert.ok(waited >= 15000 && waited < 16500, `alert ${waited} ms after the overlay`);
    assert.ok(alert.answered >= pressed - 500, 'the alert did not wait for the operator');
    assert.ok(fixture.reportsOf('overlay').some((r) => !r.up), 'the overlay stayed');
    const warnings = fixture.reportsOf('warning').map((r) => r.args);
    assert.equal(warnings.length, 1, JSON.stringify(warnings));
    assert.deepEqual(warnings[0].slice(0, 2), ['Acción falló:', 'borrar_cache']);
    assert.match(warnings[0][2], /^Error: /);

    // The reload gives a working page with its bar, and local storage was cleared.
    const again = await waitUntil(() => fixture.reportsOf('ready').length > 1 && fixture.reportsOf('ready').at(-1),
                                  { timeout: 15000, what: 'the page after the reload' });
    assert.equal(again.bars, 1);
    assert.equal(again.found, null, 'local storage was not cleared');
    assert.ok(shell.app.running());
  } finally {
    await shell.close();
  }
});
