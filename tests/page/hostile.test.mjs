// Pages that get in the script's way: every evaluation still completes without throwing,
// the page keeps what it made, the bar is there and the watchdog still guards the address.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  BLOCKED_URL,
  HOME_URL,
  barState,
  evaluateScript,
  htmlPage,
  launchBrowser,
  openPage,
  untilUrl,
} from './lib/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Each keeps the real history in window.__h for the test.
const FREEZE = 'window.__h = history; Object.freeze(history);';
const PLAIN_OBJECT = `window.__h = history; window.__fake = { length: 1 };
  Object.defineProperty(window, 'history', { value: window.__fake });`;
const THROWING_GETTER = `window.__h = history;
  Object.defineProperty(window, 'history', { get() { throw new Error('sin historial'); } });`;
const OWN_PROPERTIES_LOCKED = `window.__h = history;
  for (const m of ['pushState', 'replaceState']) {
    Object.defineProperty(history, m, { value: history[m], writable: false, configurable: false });
  }`;

// [name, code, run before the first evaluation (true) or while the page loads (false)]
const PAGES = [
  ['history frozen before the script', FREEZE, true],
  ['history frozen while loading', FREEZE, false],
  ['history replaced by a plain object', PLAIN_OBJECT, true],
  ['history replaced by a plain object while loading', PLAIN_OBJECT, false],
  ['history behind a throwing getter', THROWING_GETTER, true],
  ['pushState and replaceState locked while loading', OWN_PROPERTIES_LOCKED, false],
];

for (const [name, code, early] of PAGES) {
  test(`${name}: the script completes and still guards the page`, async () => {
    const { context, page, errors } = await openPage(browser, {
      frozenClock: true,
      before: early ? [new Function(code)] : [],
      pages: { [HOME_URL]: htmlPage('<p>app</p>', early ? '' : `<script>${code}</script>`) },
    });
    try {
      await page.goto(HOME_URL);
      await evaluateScript(page); // rejects if the script throws
      await evaluateScript(page);
      assert.deepEqual(await barState(page), { bars: 1, edges: 1, styles: 1, visible: true });
      assert.deepEqual(errors, []);

      // The page keeps its own history object and can still use it.
      const kept = await page.evaluate(() => {
        let current;
        try {
          current = history;
        } catch (err) {
          return { getterThrows: err.message };
        }
        if (window.__fake) return { fake: current === window.__fake };
        current.pushState(null, '', '?sigue=1');
        return { href: location.href, frozen: Object.isFrozen(current) };
      });
      if (code === THROWING_GETTER) assert.deepEqual(kept, { getterThrows: 'sin historial' });
      else if (code === PLAIN_OBJECT) assert.deepEqual(kept, { fake: true });
      else assert.deepEqual(kept, { href: `${HOME_URL}?sigue=1`, frozen: code === FREEZE });

      // The watchdog still catches the blocked address.
      await page.evaluate((b) => History.prototype.pushState.call(window.__h, null, '', b), BLOCKED_URL);
      await page.clock.runFor(1200);
      await untilUrl(page, HOME_URL);
    } finally {
      await context.close();
    }
  });
}

test('a page whose own listeners throw does not stop the check', async () => {
  const { context, page, errors } = await openPage(browser, { frozenClock: true });
  try {
    await page.goto(HOME_URL);
    await evaluateScript(page);
    await page.evaluate(() => {
      window.addEventListener('zv-location-check', () => { throw new Error('oyente roto'); });
      window.addEventListener('popstate', () => { throw new Error('oyente roto'); });
    });
    const returned = await page.evaluate((b) => history.pushState(null, '', b) ?? 'undefined', BLOCKED_URL);
    assert.equal(returned, 'undefined');
    await untilUrl(page, HOME_URL);
    // Only the page's own listeners failed, reported as the page's errors.
    assert.ok(errors.length > 0);
    assert.ok(errors.every((e) => e.message === 'oyente roto'));
  } finally {
    await context.close();
  }
});
