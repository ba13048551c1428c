// The navigation guard: which addresses are replaced by the home URL, and every way a
// change of address reaches the check.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  BLOCKED_URL,
  HOME_URL,
  HOST,
  ORIGIN,
  evaluateScript,
  htmlPage,
  launchBrowser,
  load,
  openPage,
  recordNavigations,
  replacesToHome,
  untilUrl,
} from './lib/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// [address typed, redirected?, address the browser shows when not redirected]
const ADDRESSES = [
  [BLOCKED_URL, true],
  [`${BLOCKED_URL}?`, true],
  [`${BLOCKED_URL}?usuario=3`, true],
  [`${BLOCKED_URL}#arriba`, true],
  [`https://${HOST}:443/cambiarusuario`, true],
  [`${BLOCKED_URL}/`, false],
  [`${BLOCKED_URL}/otro`, false],
  [`${BLOCKED_URL}es`, false],
  [`${ORIGIN}/CambiarUsuario`, false],
  [`${ORIGIN}/CAMBIARUSUARIO?x=1`, false],
  [`${ORIGIN}/`, true],
  [ORIGIN, true],
  [`https://${HOST.toUpperCase()}/`, true],
  [`${ORIGIN}/?a=1`, true],
  [`${ORIGIN}/#x`, true],
  [`${ORIGIN}//`, true],
  [`${ORIGIN}//zorvendarestaurantapp`, true],
  [`${ORIGIN}/index`, false],
  [`${ORIGIN}/index.html?x`, false],
  [HOME_URL, false],
  [`${HOME_URL}/`, false],
  [`${HOME_URL}?mesa=4`, false],
  [`${HOME_URL}#cobro`, false],
  [`${HOME_URL}/ventas/12?x=1#y`, false],
  [`http://${HOST}/`, false],
  [`http://${HOST}/cambiarusuario`, false],
  [`https://${HOST}:8443/`, false],
  [`https://${HOST}:8443/cambiarusuario`, false],
  ['https://otro.example/', false],
  ['https://otro.example/cambiarusuario', false],
  [`https://www.${HOST}/`, false],
  [`https://www.${HOST}/cambiarusuario`, false],
  [`https://${HOST}.otro.example/`, false],
];

describe('loading an address', () => {
  for (const [address, redirected] of ADDRESSES) {
    test(`${address} ${redirected ? 'goes to the home URL' : 'stays'}`, async () => {
      const { context, page } = await openPage(browser, {
        before: [recordNavigations],
        frozenClock: true,
      });
      try {
        if (redirected) {
          await page.goto(address, { waitUntil: 'commit' });
          await untilUrl(page, HOME_URL);
          // A replacement: Back leads to the page before, not to the redirected address.
          assert.equal(await page.evaluate(() => history.length), 2);
        } else {
          await load(page, address);
          const shown = page.url();
          await page.clock.runFor(1200); // one watchdog tick
          assert.deepEqual(await page.evaluate(() => window.__navLog), []);
          assert.equal(page.url(), shown);
          assert.equal(new URL(shown).href, new URL(address).href);
        }
      } finally {
        await context.close();
      }
    });
  }
});

test('a page at the blocked URL goes away without ever showing a bar', async () => {
  for (const address of [BLOCKED_URL, `${BLOCKED_URL}?u=1`, `${BLOCKED_URL}#x`]) {
    const { context, page } = await openPage(browser, {
      // The home page answers late, so the blocked document is still there for the
      // shell's second evaluation.
      pages: { [HOME_URL]: { body: htmlPage('<h1>home</h1>'), delayMs: 400 } },
      before: [
        () => {
          new MutationObserver((records) => {
            for (const r of records) {
              for (const node of r.addedNodes) {
                if (node.id === 'zv-alt-bar') window.__barMounted(location.href);
              }
            }
          }).observe(document, { childList: true, subtree: true });
        },
      ],
    });
    const mountedAt = [];
    await context.exposeFunction('__barMounted', (href) => mountedAt.push(href));
    try {
      await page.goto(address, { waitUntil: 'commit' });
      await page.waitForLoadState('domcontentloaded');
      await evaluateScript(page).catch(() => {}); // may race the redirect; either is fine
      await untilUrl(page, HOME_URL);
      await evaluateScript(page);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      // The recorder works: the home page got its bar.
      assert.ok(mountedAt.includes(HOME_URL), `mounted at ${mountedAt}`);
      assert.deepEqual(
        mountedAt.filter((href) => href.startsWith(BLOCKED_URL)),
        [],
        address,
      );
    } finally {
      await context.close();
    }
  }
});

test('a blocked document asks for the home page once while it may be on its way, again after 10 s', async () => {
  const { context, page } = await openPage(browser, {
    frozenClock: true,
    before: [
      recordNavigations,
      // Every navigation the page asks for is recorded and then cancelled, so the blocked
      // document stays for every later evaluation, as it does while a slow home page loads.
      () => navigation.addEventListener('navigate', (event) => event.preventDefault()),
    ],
  });
  try {
    await page.goto(BLOCKED_URL);
    for (let i = 0; i < 3; i++) await evaluateScript(page);
    const replaces = async () => replacesToHome(await page.evaluate(() => window.__navLog));
    assert.equal(await replaces(), 1);
    await page.clock.runFor(9000);
    await evaluateScript(page);
    assert.equal(await replaces(), 1);
    await page.clock.runFor(1000);
    await evaluateScript(page);
    assert.equal(await replaces(), 2);
    assert.equal(page.url(), BLOCKED_URL);
  } finally {
    await context.close();
  }
});

describe('in-page address changes', () => {
  async function homePage(options = {}) {
    const opened = await openPage(browser, {
      frozenClock: true,
      ...options,
      before: [recordNavigations, ...(options.before ?? [])],
    });
    await load(opened.page, HOME_URL);
    return opened;
  }

  test('pushState and replaceState to a redirected address are redirected before they return', async () => {
    for (const method of ['pushState', 'replaceState']) {
      for (const target of [BLOCKED_URL, `${BLOCKED_URL}?x`, '/', `${ORIGIN}//doble`]) {
        const { context, page } = await homePage();
        try {
          const seen = await page.evaluate(
            ([m, t]) => {
              const start = window.__navLog.length;
              history[m]({ n: 1 }, '', t);
              return window.__navLog.slice(start);
            },
            [method, target],
          );
          assert.ok(replacesToHome(seen) >= 1, `${method} ${target}: ${JSON.stringify(seen)}`);
          await untilUrl(page, HOME_URL);
        } finally {
          await context.close();
        }
      }
    }
  });

  test('pushState within the application changes the address, announces it and redirects nothing', async () => {
    const { context, page } = await homePage();
    try {
      const result = await page.evaluate((home) => {
        let announced = 0;
        window.addEventListener('zv-location-check', (e) => {
          announced += e.constructor === Event && e.detail === undefined ? 1 : 100;
        });
        const returned = history.pushState({ n: 1 }, '', `${home}/mesas?m=2`);
        history.replaceState({ n: 2 }, '', `${home}/mesas?m=3`);
        return { returned, announced, href: location.href, state: history.state, log: window.__navLog };
      }, HOME_URL);
      assert.equal(result.returned, undefined);
      // Two evaluations nest two wrappers around each function: one event per layer.
      assert.equal(result.announced, 4);
      assert.equal(result.href, `${HOME_URL}/mesas?m=3`);
      assert.deepEqual(result.state, { n: 2 });
      assert.equal(replacesToHome(result.log), 0);
    } finally {
      await context.close();
    }
  });

  function ownPushState() {
    window.__ownCalls = [];
    const native = History.prototype.pushState;
    history.pushState = function (...args) {
      window.__ownCalls.push({ self: this === history, args });
      native.apply(this, args);
      return 'propio';
    };
  }

  const OWN_PUSH_STATE_CASES = [
    ['installed before the first evaluation', { before: [ownPushState] }],
    [
      'installed while the page loads',
      { pages: { [HOME_URL]: htmlPage('', `<script>(${ownPushState})()</script>`) } },
    ],
  ];

  for (const [name, options] of OWN_PUSH_STATE_CASES) {
    test(`a page's own pushState ${name} is kept and called`, async () => {
      const { context, page } = await homePage(options);
      try {
        const result = await page.evaluate((home) => {
          const returned = history.pushState({ k: 1 }, 't', `${home}/caja`);
          return { returned, calls: window.__ownCalls, href: location.href };
        }, HOME_URL);
        assert.equal(result.returned, 'propio');
        assert.deepEqual(result.calls, [{ self: true, args: [{ k: 1 }, 't', `${HOME_URL}/caja`] }]);
        assert.equal(result.href, `${HOME_URL}/caja`);

        const seen = await page.evaluate((blocked) => {
          const start = window.__navLog.length;
          history.pushState(null, '', blocked);
          return window.__navLog.slice(start);
        }, BLOCKED_URL);
        assert.ok(replacesToHome(seen) >= 1);
        await untilUrl(page, HOME_URL);
      } finally {
        await context.close();
      }
    });
  }

  test('an error of the page\'s history call reaches it unchanged, with no check and no event', async () => {
    const { context, page } = await homePage({
      pages: {
        [HOME_URL]: htmlPage(
          '',
          `<script>
            window.__refusal = new Error('la página dice no');
            history.replaceState = function () { throw window.__refusal; };
          </script>`,
        ),
      },
    });
    try {
      const result = await page.evaluate((blocked) => {
        let announced = 0;
        window.addEventListener('zv-location-check', () => announced++);
        const outcome = {};
        try {
          history.replaceState(null, '', blocked);
        } catch (err) {
          outcome.own = err === window.__refusal;
        }
        try {
          // The browser's own refusal: another origin.
          history.pushState(null, '', 'https://otro.example/cambiarusuario');
        } catch (err) {
          outcome.native = err.name;
        }
        history.pushState(null, '', location.pathname + '?sigue=1');
        return { ...outcome, announced, log: window.__navLog.filter((e) => e.type === 'replace') };
      }, BLOCKED_URL);
      assert.equal(result.own, true);
      assert.equal(result.native, 'SecurityError');
      // Only the last, successful call was announced (once per wrapper layer).
      assert.equal(result.announced, 2);
      assert.deepEqual(result.log, []);
      assert.equal(page.url(), `${HOME_URL}?sigue=1`);
    } finally {
      await context.close();
    }
  });

  test('Back onto the blocked URL is redirected on popstate', async () => {
    const { context, page } = await homePage();
    try {
      // Entries written with the browser's own function, past the wrappers; the clock is
      // stopped, so the watchdog does not see them either.
      await page.evaluate(
        ([blocked, home]) => {
          History.prototype.pushState.call(history, null, '', blocked);
          History.prototype.pushState.call(history, null, '', `${home}/despues`);
        },
        [BLOCKED_URL, HOME_URL],
      );
      assert.equal(page.url(), `${HOME_URL}/despues`);
      await page.evaluate(() => history.back());
      await untilUrl(page, HOME_URL);
    } finally {
      await context.close();
    }
  });

  test('"zv-location-check" on window runs the check at once', async () => {
    const { context, page } = await homePage();
    try {
      const result = await page.evaluate((blocked) => {
        History.prototype.replaceState.call(history, null, '', blocked);
        const quiet = window.__navLog.slice();
        window.dispatchEvent(new Event('zv-location-check'));
        return { quiet, after: window.__navLog.slice() };
      }, BLOCKED_URL);
      assert.equal(replacesToHome(result.quiet), 0);
      assert.ok(replacesToHome(result.after) >= 1);
      await untilUrl(page, HOME_URL);
    } finally {
      await context.close();
    }
  });

  test('the watchdog catches an address change nobody reported within 1200 ms', async () => {
    const { context, page } = await homePage();
    try {
      await page.evaluate(() => History.prototype.replaceState.call(history, null, '', '/'));
      await page.clock.runFor(1199);
      assert.equal(replacesToHome(await page.evaluate(() => window.__navLog)), 0);
      await page.clock.runFor(1);
      await untilUrl(page, HOME_URL);
    } finally {
      await context.close();
    }
  });
});
