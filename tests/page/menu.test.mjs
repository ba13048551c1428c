// The quick-menu bar: mounting once per document, its look, the flash, Alt, the pointer
// and blur rules, and the watchdog that re-mounts it. Time is Playwright's stopped clock,
// so every timer fires exactly when the test says.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  HOME_URL,
  barState,
  evaluateScript,
  htmlPage,
  isBarVisible,
  launchBrowser,
  load,
  openPage,
} from './lib/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Counts repeating timers of the watchdog's period; runs before the script's first evaluation.
function countWatchdogTimers() {
  window.__watchdogTimers = 0;
  const original = window.setInterval;
  window.setInterval = function (fn, ms, ...rest) {
    if (ms === 1200) window.__watchdogTimers++;
    return original.call(this, fn, ms, ...rest);
  };
}

async function withHomePage(fn, options = {}) {
  const opened = await openPage(browser, { frozenClock: true, ...options });
  try {
    await load(opened.page, HOME_URL);
    await fn(opened);
  } finally {
    await opened.context.close();
  }
}

// With the flash over and the pointer parked mid-page.
async function settled(page) {
  await page.mouse.move(640, 400);
  await page.clock.runFor(900);
  assert.equal(await isBarVisible(page), false);
}

test('every evaluation leaves exactly one strip, bar, style sheet and watchdog', async () => {
  const { context, page, errors } = await openPage(browser, {
    frozenClock: true,
    before: [countWatchdogTimers],
  });
  try {
    // First evaluation at commit: the bar comes at DOMContentLoaded.
    await page.goto(HOME_URL, { waitUntil: 'domcontentloaded' });
    const one = { bars: 1, edges: 1, styles: 1, visible: true };
    assert.deepEqual(await barState(page), one);
    const firstBar = await page.evaluateHandle(() => document.getElementById('zv-alt-bar'));

    await page.waitForLoadState('load');
    await evaluateScript(page); // load finished
    assert.deepEqual(await barState(page), one);
    assert.equal(await firstBar.evaluate((bar) => bar.isConnected), false, 'a fresh bar');

    await evaluateScript(page); // a third time, as the start-up evaluation may add
    assert.deepEqual(await barState(page), one);
    const globals = await page.evaluate(() => ({
      timers: window.__watchdogTimers,
      watchdog: typeof window.__zvAltMenuWatchdog,
      alive: window.zvAltMenuAlive,
      styleParent: document.getElementById('zv-alt-style').parentNode === document.documentElement,
      order: [...document.body.children].slice(-2).map((e) => e.id),
    }));
    assert.deepEqual(globals, {
      timers: 1,
      watchdog: 'number',
      alive: true,
      styleParent: true,
      order: ['zv-alt-edge', 'zv-alt-bar'],
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the bar flashes for 900 ms after each mounting', async () => {
  await withHomePage(async ({ page }) => {
    assert.equal(await isBarVisible(page), true);
    await page.clock.runFor(899);
    assert.equal(await isBarVisible(page), true);
    await page.clock.runFor(1);
    assert.equal(await isBarVisible(page), false);
  });
});

test('only Inicio, Borrar caché… and Salir show, with a divider after the first two', async () => {
  await withHomePage(async ({ page }) => {
    const items = await page.evaluate(() =>
      [...document.getElementById('zv-alt-bar').children].map((e) => ({
        tag: e.tagName.toLowerCase(),
        attrs: e.getAttributeNames().sort(),
        cls: e.className,
        act: e.getAttribute('data-act'),
        text: e.textContent,
        shown: getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().width > 0,
      })),
    );
    const button = (act, text, shown) => ({
      tag: 'button', attrs: ['class', 'data-act'], cls: 'zv-btn', act, text, shown,
    });
    const sep = { tag: 'div', attrs: ['class'], cls: 'zv-sep', act: null, text: '', shown: true };
    assert.deepEqual(items, [
      button('inicio', 'Inicio', true),
      button('abrir', 'Abrir\u2026', false),
      sep,
      button('borrar_cache', 'Borrar cach\u00e9\u2026', true),
      button('devtools', 'DevTools', false),
      sep,
      button('salir', 'Salir', true),
    ]);
  });
});

test('the hidden bar lets the page have the pointer; the strip takes the top 4 pixels', async () => {
  await withHomePage(
    async ({ page }) => {
      const probe = () =>
        page.evaluate(() => {
          const bar = document.getElementById('zv-alt-bar');
          const at = (x, y) => document.elementFromPoint(x, y);
          return {
            barSpot: bar.contains(at(innerWidth / 2, 27)) ? 'bar' : at(innerWidth / 2, 27).id,
            top: at(10, 3).id,
            belowTop: at(10, 4).id,
          };
        });
      await settled(page);
      assert.deepEqual(await probe(), { barSpot: 'page', top: 'zv-alt-edge', belowTop: 'page' });
      await page.keyboard.press('Alt');
      assert.deepEqual(await probe(), { barSpot: 'bar', top: 'zv-alt-edge', belowTop: 'page' });

      const look = await page.evaluate(() => {
        const pick = (el, names) => Object.fromEntries(names.map((n) => [n, getComputedStyle(el)[n]]));
        const bar = document.getElementById('zv-alt-bar');
        const box = bar.getBoundingClientRect();
        return {
          edge: pick(document.getElementById('zv-alt-edge'), ['position', 'height', 'zIndex']),
          bar: pick(bar, ['position', 'top', 'height', 'display', 'zIndex', 'borderRadius']),
          centred: Math.abs(box.left + box.width / 2 - innerWidth / 2) <= 1,
        };
      });
      assert.deepEqual(look, {
        edge: { position: 'fixed', height: '4px', zIndex: '2147483645' },
        bar: {
          position: 'fixed', top: '8px', height: '38px', display: 'flex',
          zIndex: '2147483646', borderRadius: '10px',
        },
        centred: true,
      });
    },
    {
      pages: {
        [HOME_URL]: htmlPage(
          '<div id="page" style="position:fixed;inset:0"></div>',
          '<style>body{margin:0}</style>',
        ),
      },
    },
  );
});

describe('Alt key', () => {
  test('Alt alone toggles the bar, and the page still gets the key', async () => {
    await withHomePage(async ({ page }) => {
      await settled(page);
      await page.evaluate(() => {
        window.__keys = [];
        window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.defaultPrevented]));
      });
      await page.keyboard.press('Alt');
      assert.equal(await isBarVisible(page), true);
      await page.keyboard.press('Alt');
      assert.equal(await isBarVisible(page), false);
      assert.deepEqual(await page.evaluate(() => window.__keys), [
        ['Alt', false],
        ['Alt', false],
      ]);
    });
  });

  for (const chord of ['Control+Alt', 'Shift+Alt', 'Meta+Alt']) {
    test(`${chord} leaves the bar alone, hidden or shown`, async () => {
      await withHomePage(async ({ page }) => {
        await settled(page);
        await page.keyboard.press(chord);
        assert.equal(await isBarVisible(page), false);
        await page.keyboard.press('Alt');
        await page.keyboard.press(chord);
        assert.equal(await isBarVisible(page), true);
      });
    });
  }
});

describe('pointer and focus', () => {
  const EDGE = [640, 1];
  const BAR = [640, 27];
  const PAGE = [640, 400];

  // [name, pointer path (a number is a pause in ms), ms until the bar hides, or null]
  const PATHS = [
    ['leaving the strip hides it after 400 ms', [EDGE, PAGE], 400],
    ['leaving the bar hides it after 200 ms', [EDGE, BAR, PAGE], 200],
    ['resting on the bar, it still hides 400 ms after the strip was left', [EDGE, BAR], 400],
    ['coming back to the strip cancels the pending hide', [EDGE, PAGE, 300, EDGE], null],
  ];

  for (const [name, path, hidesAfter] of PATHS) {
    test(name, async () => {
      await withHomePage(async ({ page }) => {
        await settled(page);
        for (const step of path) {
          if (typeof step === 'number') await page.clock.runFor(step);
          else await page.mouse.move(...step);
        }
        assert.equal(await isBarVisible(page), true, 'shown by the strip');
        if (hidesAfter === null) {
          await page.clock.runFor(5000);
          assert.equal(await isBarVisible(page), true);
        } else {
          await page.clock.runFor(hidesAfter - 1);
          assert.equal(await isBarVisible(page), true);
          await page.clock.runFor(1);
          assert.equal(await isBarVisible(page), false);
        }
      });
    });
  }

  test('the window losing focus hides the bar at once', async () => {
    await withHomePage(async ({ page }) => {
      await settled(page);
      await page.keyboard.press('Alt');
      assert.equal(await isBarVisible(page), true);
      // Headless windows never lose focus for real; the event is what the bar listens to.
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      assert.equal(await isBarVisible(page), false);
    });
  });
});

describe('keyboard', () => {
  const FORM_URL = `${HOME_URL}/pedido`;
  const FORM = htmlPage(
    `<form id="form"><input id="mesa"><input id="platos"><textarea id="nota"></textarea>
     <button id="enviar">Enviar</button></form>
     <div id="page" style="position:fixed;left:0;right:0;top:4px;height:60px"></div>`,
    `<script>
      window.__seen = { focus: [], submits: 0, pageClicks: 0 };
      const where = (el) => {
        const bar = document.getElementById('zv-alt-bar');
        if (bar && bar.contains(el)) return 'bar:' + el.getAttribute('data-act');
        return el === document.body ? 'body' : el.id;
      };
      window.__where = () => where(document.activeElement);
      addEventListener('focusin', (e) => {
        const bar = document.getElementById('zv-alt-bar');
        __seen.focus.push([where(e.target), !!bar && bar.classList.contains('zv-visible')]);
      }, true);
      addEventListener('submit', (e) => { e.preventDefault(); __seen.submits++; });
      addEventListener('click', (e) => { if (e.target.id === 'page') __seen.pageClicks++; });
    </script>`,
  );
  const FIELDS = ['mesa', 'platos', 'nota', 'enviar'];
  const seen = (page) => page.evaluate(() => window.__seen);
  const focused = (page) => page.evaluate(() => window.__where());
  // Tab until `where` has focus; the places passed on the way, `where` last.
  async function tabTo(page, where, key = 'Tab') {
    const path = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press(key);
      path.push(await focused(page));
      if (path.at(-1) === where) return path;
    }
    assert.fail(`${where} never got focus: ${path.join(' ')}`);
  }

  test('hidden, Tab never reaches the bar and Enter or a click presses nothing', async () => {
    await withHomePage(
      async ({ page, errors }) => {
        await load(page, FORM_URL);
        await settled(page);
        await page.focus('#mesa');
        const path = [];
        for (let i = 0; i < FIELDS.length + 3; i++) {
          await page.keyboard.press('Tab');
          path.push(await focused(page));
        }
        // Focus leaves the page's own fields, and not for the bar.
        assert.deepEqual(path.filter((p) => p.startsWith('bar:')), [], path.join(' '));
        assert.deepEqual(path.slice(0, FIELDS.length - 1), FIELDS.slice(1), path.join(' '));
        assert.ok(!FIELDS.includes(path[FIELDS.length - 1]), path.join(' '));
        // Enter and Space where Tab went after the last field.
        await page.focus('#enviar');
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Space');
        const bar = await page.evaluate(() => {
          const r = document.querySelector('#zv-alt-bar [data-act="inicio"]').getBoundingClientRect();
          return [r.x + r.width / 2, r.y + r.height / 2];
        });
        await page.mouse.click(...bar);
        await page.clock.runFor(100);
        assert.equal(page.url(), FORM_URL);
        const { focus, pageClicks } = await seen(page);
        assert.deepEqual(focus.filter(([w]) => w.startsWith('bar:')), []);
        assert.equal(pageClicks, 1, 'the click went to the page');
        assert.equal(await isBarVisible(page), false);
        assert.deepEqual(errors, []);
      },
      { pages: { [FORM_URL]: FORM } },
    );
  });

  test('shown with Alt, Tab reaches the three buttons and Enter presses one', async () => {
    await withHomePage(
      async ({ page }) => {
        await load(page, FORM_URL);
        await settled(page);
        await page.focus('#enviar');
        await page.keyboard.press('Alt');
        assert.deepEqual(await tabTo(page, 'bar:salir'), ['bar:inicio', 'bar:borrar_cache', 'bar:salir']);
        assert.deepEqual(await tabTo(page, 'bar:inicio', 'Shift+Tab'), ['bar:borrar_cache', 'bar:inicio']);
        // Hidden again, the focused button lets go of the focus and Enter does nothing.
        await page.keyboard.press('Alt');
        await page.waitForTimeout(300); // the fade-out, in real time
        assert.notEqual(await focused(page), 'bar:inicio');
        await page.keyboard.press('Enter');
        await page.clock.runFor(100);
        assert.equal(page.url(), FORM_URL);
        // Shown again: the button is reached and pressed.
        await page.keyboard.press('Alt');
        await page.focus('#enviar');
        await tabTo(page, 'bar:inicio');
        const { focus, submits } = await seen(page);
        assert.ok(focus.filter(([w]) => w.startsWith('bar:')).every(([, shown]) => shown), JSON.stringify(focus));
        assert.equal(submits, 0);
        const loaded = page.waitForEvent('load');
        await page.keyboard.press('Enter');
        await loaded;
        assert.equal(page.url(), HOME_URL);
      },
      { pages: { [FORM_URL]: FORM } },
    );
  });
});

describe('watchdog', () => {
  const REMOVALS = [
    ['the bar removed', () => document.getElementById('zv-alt-bar').remove()],
    ['the strip removed', () => document.getElementById('zv-alt-edge').remove()],
    ['document.body replaced', () => { document.body = document.createElement('body'); }],
  ];

  for (const [name, remove] of REMOVALS) {
    test(`${name}: a new pair within 1200 ms, flashed`, async () => {
      await withHomePage(async ({ page, errors }) => {
        await settled(page); // 900 ms of the first period gone
        await page.evaluate(remove);
        await page.clock.runFor(299);
        const missing = await page.evaluate(
          () => !document.getElementById('zv-alt-bar') || !document.getElementById('zv-alt-edge'),
        );
        assert.equal(missing, true);
        await page.clock.runFor(1);
        // Exactly one pair: the half the page left behind is replaced too.
        assert.deepEqual(await barState(page), { bars: 1, edges: 1, styles: 1, visible: true });
        await page.clock.runFor(900);
        assert.equal(await isBarVisible(page), false);
        await page.keyboard.press('Alt');
        assert.equal(await isBarVisible(page), true, 'the new bar answers Alt');
        assert.deepEqual(errors, []);
      });
    });
  }

  // A page that rebuilds its body from its own markup (a template library mounting on the
  // body, body.innerHTML = …) leaves copies of the bar with the same ids and no handlers.
  const TABLES_URL = `${HOME_URL}/mesas`;
  const COPIES = [
    ['the body rebuilt from its markup', () => { document.body.innerHTML = document.body.innerHTML; }],
    ['the body emptied and its markup drawn into a new root', () => {
      const markup = document.body.innerHTML;
      document.body.textContent = '';
      const root = document.createElement('div');
      root.innerHTML = markup;
      document.body.appendChild(root);
    }],
    ['the markup added again after itself', () => {
      document.body.insertAdjacentHTML('beforeend', document.body.innerHTML);
    }],
  ];
  for (const [name, copy] of COPIES) {
    for (const when of ['during the flash', 'after the flash']) {
      test(`${name} ${when}: within one tick one working bar`, async () => {
        await withHomePage(async ({ page, errors }) => {
          await load(page, TABLES_URL);
          if (when === 'after the flash') await settled(page);
          else await page.clock.runFor(300);
          const ours = await page.evaluateHandle(() => document.getElementById('zv-alt-bar'));
          await page.evaluate(copy);
          const copied = await page.evaluate((bar) => {
            window.__copied = new Set(document.querySelectorAll('#zv-alt-bar, #zv-alt-edge'));
            return [...window.__copied].filter((e) => e !== bar && e.id === 'zv-alt-bar').length;
          }, ours);
          assert.ok(copied >= 1, 'the page copied the bar');
          // Every strip and bar of the moment replaced by the next tick, with a fresh flash.
          const replaced = () =>
            page.evaluate(() =>
              [...document.querySelectorAll('#zv-alt-bar, #zv-alt-edge')].every((e) => !window.__copied.has(e)),
            );
          let waited = 0;
          while (!(await replaced()) && waited < 1200) {
            await page.clock.runFor(100);
            waited += 100;
          }
          assert.deepEqual(await barState(page), { bars: 1, edges: 1, styles: 1, visible: true });
          assert.ok(await replaced(), 'still a copy or the old bar after 1200 ms');
          // The new bar hides after its flash, Alt shows it, and its buttons work.
          await page.mouse.move(640, 400);
          await page.clock.runFor(900);
          assert.equal(await isBarVisible(page), false);
          await page.keyboard.press('Alt');
          assert.equal(await isBarVisible(page), true);
          const loaded = page.waitForEvent('load');
          await page.getByRole('button', { name: 'Inicio', exact: true }).click();
          await loaded;
          assert.equal(page.url(), HOME_URL);
          assert.deepEqual(errors, []);
        }, { pages: { [TABLES_URL]: htmlPage('<main id="app"><h1>Mesas</h1></main>') } });
      });
    }
  }

  test('a page without a body gets its bar from the watchdog once a body exists', async () => {
    const pages = {
      [HOME_URL]: htmlPage('<script>document.body.remove()</script>'),
    };
    const { context, page, errors } = await openPage(browser, { frozenClock: true, pages });
    try {
      await page.goto(HOME_URL);
      // The shell's second evaluation throws at the unguarded mounting; the shell ignores it.
      await evaluateScript(page).catch(() => {});
      await page.clock.runFor(2400);
      assert.deepEqual(await barState(page), { bars: 0, edges: 0, styles: 1, visible: false });
      await page.evaluate(() => document.documentElement.appendChild(document.createElement('body')));
      await page.clock.runFor(1200);
      const state = await barState(page);
      assert.deepEqual(state, { bars: 1, edges: 1, styles: 1, visible: true });
      // Only the mounting at DOMContentLoaded surfaced an error; the ticks stayed quiet.
      assert.equal(errors.length, 1);
      assert.match(errors[0].message, /null/);
    } finally {
      await context.close();
    }
  });
});
