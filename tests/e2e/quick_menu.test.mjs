// The quick-menu bar in the real window when the page gets in its way: the hidden bar keeps
// out of the keyboard's way.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

after(stopAll);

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
