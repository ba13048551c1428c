// The quick-menu commands: home, the hidden log-only command, clearing local data with its
// overlay, alert and reload, and the two requests to the shell's global script interface.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  HOME_URL,
  ORIGIN,
  evaluateScript,
  htmlPage,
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

const ALERT_TEXT = 'Caché local borrada. Se recargará.';
const pause = (page, ms = 100) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);

// Clicks a visible command the way the operator does: Alt, then the button.
async function clickVisible(page, label) {
  await page.waitForFunction(
    () => !document.getElementById('zv-alt-bar').classList.contains('zv-visible'),
  ); // the mounting flash is over
  await page.keyboard.press('Alt');
  await page.getByRole('button', { name: label, exact: true }).click();
}

// Hidden commands can only be reached by a script of the page.
function clickHidden(page, act) {
  return page.evaluate((a) => document.querySelector(`#zv-alt-bar [data-act="${a}"]`).click(), act);
}

const warnings = (messages) =>
  messages.filter((m) => m.type() === 'warning').map((m) => m.text());

describe('inicio and abrir', () => {
  for (const start of [`${HOME_URL}/ventas?mesa=2`, HOME_URL]) {
    test(`"Inicio" from ${start} is an ordinary navigation home`, async () => {
      const { context, page } = await openPage(browser);
      try {
        await load(page, start);
        await page.evaluate(() => { window.__sameDocument = true; });
        const loaded = page.waitForEvent('load');
        await clickVisible(page, 'Inicio');
        await loaded;
        assert.equal(page.url(), HOME_URL);
        assert.equal(await page.evaluate(() => window.__sameDocument), undefined, 'a new document');
        await page.goBack();
        assert.equal(page.url(), start === HOME_URL ? 'about:blank' : start);
      } finally {
        await context.close();
      }
    });
  }

  test('"abrir" only logs', async () => {
    const { context, page, consoleMessages, errors } = await openPage(browser);
    try {
      await load(page, HOME_URL);
      await clickHidden(page, 'abrir');
      await pause(page);
      const logs = consoleMessages.filter((m) => m.type() === 'log').map((m) => m.text());
      assert.deepEqual(logs, ['[Men\u00fa] Abrir\u2026']);
      assert.equal(page.url(), HOME_URL);
      assert.deepEqual(warnings(consoleMessages), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// Puts one of everything into the origin's storage; `held` keeps a database open.
async function fillStorage(page) {
  return page.evaluate(async () => {
    (window.__ls ?? localStorage).setItem('pedido', '12');
    (window.__ss ?? sessionStorage).setItem('turno', 'noche');
    const cache = await (window.__caches ?? caches).open('v1');
    await cache.put('/menu.json', new Response('{}'));
    const reg = await (window.__sw ?? navigator.serviceWorker).register('/sw.js');
    const open = (name) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open(name, 1);
        req.onupgradeneeded = () => req.result.createObjectStore('s');
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
    (await open('pedidos')).close();
    window.__held = await open('abierta');
    return !!reg;
  });
}

// What the origin holds, seen from a second tab without the script (local storage, Cache
// Storage, service workers and IndexedDB are shared by the origin's tabs).
async function originStorage(context) {
  const tab = await context.newPage();
  try {
    await tab.goto(`${ORIGIN}/zorvendarestaurantapp/otra`);
    return await tab.evaluate(async () => ({
      local: localStorage.getItem('pedido'),
      caches: await caches.keys(),
      workers: (await navigator.serviceWorker.getRegistrations()).length,
      databases: (await indexedDB.databases()).map((d) => d.name).sort(),
    }));
  } finally {
    await tab.close();
  }
}

const FULL = { local: '12', caches: ['v1'], workers: 1, databases: ['abierta', 'pedidos'] };
const EMPTY = { local: null, caches: [], workers: 0, databases: [] };

describe('borrar_cache', () => {
  test('shows the overlay, clears every store, alerts, removes the overlay and reloads', async () => {
    const { context, page, consoleMessages, errors } = await openPage(browser);
    const events = [];
    await context.exposeFunction('__overlayEvent', (e) => events.push(e));
    try {
      await load(page, HOME_URL);
      assert.equal(await fillStorage(page), true);
      assert.deepEqual(await originStorage(context), FULL);
      await page.evaluate(() => {
        new MutationObserver((records) => {
          for (const r of records) {
            for (const n of r.addedNodes) {
              if (n.id !== 'zv-clearing-overlay') continue;
              const style = getComputedStyle(n);
              window.__overlayEvent({
                added: [...n.firstChild.children].map((d) => d.textContent),
                parent: n.parentNode === document.body,
                position: style.position,
                zIndex: style.zIndex,
                covers: n.getBoundingClientRect().width === innerWidth,
              });
            }
            for (const n of r.removedNodes) {
              if (n.id === 'zv-clearing-overlay') window.__overlayEvent({ removed: true });
            }
          }
        }).observe(document.body, { childList: true });
        const clear = Storage.prototype.clear;
        Storage.prototype.clear = function () {
          window.__overlayEvent({
            cleared: this === localStorage ? 'local' : 'session',
            overlay: !!document.getElementById('zv-clearing-overlay'),
          });
          return clear.call(this);
        };
      });

      let atAlert;
      page.on('dialog', async (dialog) => {
        events.push({ alert: dialog.type(), message: dialog.message() });
        atAlert = await originStorage(context);
        await dialog.accept();
      });
      const reloaded = page.waitForEvent('load');
      await clickVisible(page, 'Borrar caché…');
      await reloaded;

      assert.deepEqual(events, [
        // The overlay is up before anything is cleared.
        { cleared: 'local', overlay: true },
        { cleared: 'session', overlay: true },
        {
          added: ['Borrando caché…', 'No cierres la ventana'],
          parent: true,
          position: 'fixed',
          zIndex: '2147483647',
          covers: true,
        },
        { alert: 'alert', message: ALERT_TEXT },
        { removed: true },
      ]);
      // The open database's deletion waits for the reload to close it; the rest is gone
      // before the alert.
      const { databases: listedAtAlert, ...restAtAlert } = atAlert;
      assert.deepEqual(restAtAlert, { local: null, caches: [], workers: 0 });
      assert.ok(!listedAtAlert.includes('pedidos'), listedAtAlert.join());

      assert.equal(page.url(), HOME_URL);
      assert.equal(await page.evaluate(() => sessionStorage.length), 0);
      await page.waitForFunction(async () => (await indexedDB.databases()).length === 0);
      assert.deepEqual(await originStorage(context), EMPTY);
      assert.deepEqual(warnings(consoleMessages), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // Each page breaks one store before the click; the others are still cleared, the alert
  // shows and the page reloads. The fixture keeps the real stores for the test.
  const KEEP =
    'window.__ls = localStorage; window.__ss = sessionStorage; window.__caches = caches;' +
    ' window.__sw = navigator.serviceWorker;';
  const HOSTILE = [
    [
      'localStorage throws',
      `Object.defineProperty(window, 'localStorage', { get() { throw new Error('sin acceso'); } });`,
      { local: '12' },
    ],
    [
      'sessionStorage throws',
      `Object.defineProperty(window, 'sessionStorage', { get() { throw new Error('sin acceso'); } });`,
      { session: 'noche' },
    ],
    [
      'Cache Storage rejects',
      `Object.defineProperty(window, 'caches', { value: { keys: () => Promise.reject(new Error('no')) } });`,
      { caches: ['v1'] },
    ],
    [
      'service workers reject',
      `Object.defineProperty(navigator, 'serviceWorker', {
         value: { getRegistrations: () => Promise.reject(new Error('no')) } });`,
      { workers: 1 },
    ],
    [
      'the database list throws',
      `IDBFactory.prototype.databases = () => { throw new Error('no'); };`,
      { databases: ['abierta', 'pedidos'] },
    ],
    [
      'no Cache Storage, service workers or database list',
      `for (const o of [window, Window.prototype]) delete o.caches;
       for (const o of [navigator, Navigator.prototype]) delete o.serviceWorker;
       delete IDBFactory.prototype.databases;`,
      { caches: ['v1'], workers: 1, databases: ['abierta', 'pedidos'] },
    ],
  ];

  for (const [name, breakIt, kept] of HOSTILE) {
    test(`still clears the rest and reloads when ${name}`, async () => {
      const head = `<script>${KEEP} ${breakIt}</script>`;
      const { context, page, consoleMessages, errors } = await openPage(browser, {
        pages: { [HOME_URL]: htmlPage('', head) },
      });
      const alerts = [];
      page.on('dialog', (dialog) => {
        alerts.push(dialog.message());
        dialog.accept();
      });
      try {
        await load(page, HOME_URL);
        assert.equal(await fillStorage(page), true);
        await page.evaluate(() => window.__held.close()); // nothing held open here
        const reloaded = page.waitForEvent('load');
        await clickVisible(page, 'Borrar caché…');
        await reloaded;
        await evaluateScript(page);

        assert.deepEqual(alerts, [ALERT_TEXT]);
        const session = await page.evaluate(() => window.__ss.getItem('turno'));
        const { session: keptSession = null, ...keptOrigin } = kept;
        assert.equal(session, keptSession);
        const expected = { ...EMPTY, ...keptOrigin };
        assert.deepEqual(await originStorage(context), expected);
        assert.deepEqual(warnings(consoleMessages), []);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  // Each page makes one storage call hang (or answer late) before the click. Time is the
  // stopped clock, so the 15 s wait passes at once.
  // Each marks that the clearing got as far as it, so the test moves the clock only then.
  const NEVER = '(window.__reached = true, new Promise(() => {}))';
  // Whether the overlay is still up when the alert is asked for (the alert blocks the page,
  // so an observer of the overlay would only report after it).
  const OVERLAY_AT_ALERT = `{
    const alertFn = window.alert;
    window.alert = function (message) {
      window.__overlayEvent({ overlayAtAlert: !!document.getElementById('zv-clearing-overlay') });
      return alertFn.call(window, message);
    };
  }`;
  const HANGING = [
    ['Cache Storage never lists its caches', `CacheStorage.prototype.keys = () => ${NEVER};`,
      { caches: ['v1'], workers: 1 }],
    ['a cache is never deleted', `CacheStorage.prototype.delete = () => ${NEVER};`,
      { caches: ['v1'], workers: 1 }],
    ['service workers are never listed',
      `ServiceWorkerContainer.prototype.getRegistrations = () => ${NEVER};`, { workers: 1 }],
    ['a worker never unregisters', `ServiceWorkerRegistration.prototype.unregister = () => ${NEVER};`,
      { workers: 1 }],
    ['the database list never comes', `IDBFactory.prototype.databases = () => ${NEVER};`, {}],
    ['a database deletion never reports', `IDBFactory.prototype.deleteDatabase = () => ((window.__reached = true), {});`, {}],
    ['the database list comes after 10 s', `{
       const list = IDBFactory.prototype.databases;
       IDBFactory.prototype.databases = function () {
         window.__reached = true;
         return new Promise((r) => setTimeout(r, 10000)).then(() => list.call(this));
       };
     }`, null],
  ];

  for (const [name, hang, kept] of HANGING) {
    const timesOut = kept !== null;
    test(`${name}: ${timesOut ? 'after 15 s the overlay goes, a warning, the alert' : 'no timeout'}, a reload`, async () => {
      const { context, page, consoleMessages, errors } = await openPage(browser, {
        frozenClock: true,
        pages: { [HOME_URL]: htmlPage('', `<script>${hang} ${OVERLAY_AT_ALERT}</script>`) },
      });
      const events = [];
      await context.exposeFunction('__overlayEvent', (e) => events.push(e));
      page.on('dialog', (dialog) => {
        events.push({ alert: dialog.message() });
        dialog.accept();
      });
      try {
        await load(page, HOME_URL);
        await fillStorage(page);
        await page.evaluate(() => window.__held.close());
        await page.evaluate(() => {
          new MutationObserver((records) => {
            for (const r of records) {
              for (const n of r.removedNodes) {
                if (n.id === 'zv-clearing-overlay') window.__overlayEvent({ removed: true });
              }
            }
          }).observe(document.body, { childList: true });
        });
        await page.clock.runFor(900); // the flash
        await page.keyboard.press('Alt');
        await page.getByRole('button', { name: 'Borrar caché…', exact: true }).click();
        const overlay = () => page.evaluate(() => !!document.getElementById('zv-clearing-overlay'));
        // The earlier stores take real time (and the late list's 10 s start when it is asked for).
        for (let i = 0; i < 100 && !(await page.evaluate(() => window.__reached)); i++) {
          await new Promise((r) => setTimeout(r, 50));
        }
        assert.equal(await page.evaluate(() => window.__reached), true, 'the clearing never got there');
        await page.clock.runFor(timesOut ? 14999 : 9000);
        assert.equal(await overlay(), true, 'the overlay is up while the clearing waits');
        assert.deepEqual(events, []);
        if (!timesOut) {
          // The list comes; the deletions take real time, seen from a second tab.
          await page.clock.runFor(1000);
          for (let i = 0; i < 50 && (await originStorage(context)).databases.length > 0; i++) {
            await new Promise((r) => setTimeout(r, 100));
          }
        }
        const reloaded = page.waitForEvent('load', { timeout: 5000 });
        let done = false;
        reloaded.then(() => { done = true; }, () => {});
        // Small steps: the alert holds a step until the handler above accepts it.
        for (let t = 0; t < 4000 && !done; t += 50) await page.clock.runFor(50).catch(() => {});
        await reloaded;
        const warned = warnings(consoleMessages);
        const byText = (list) => list.map((e) => JSON.stringify(e)).sort();
        assert.deepEqual(byText(events),
                         byText([{ overlayAtAlert: !timesOut }, { alert: ALERT_TEXT }, { removed: true }]));
        if (timesOut) {
          assert.equal(warned.length, 1, warned.join('\n'));
          assert.match(warned[0], /^Acción falló: borrar_cache Error: /);
        } else {
          assert.deepEqual(warned, []);
        }
        // A usable page again: the fresh document gets its bar, and what answered was cleared.
        await evaluateScript(page);
        assert.equal(await page.evaluate(() => document.querySelectorAll('#zv-alt-bar').length), 1);
        assert.equal(page.url(), HOME_URL);
        // The databases come last, so every hang leaves them.
        const expected = timesOut ? { ...EMPTY, databases: ['abierta', 'pedidos'], ...kept } : EMPTY;
        assert.deepEqual(await originStorage(context), expected);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('without a body: nothing cleared, no alert, a warning, and still a reload', async () => {
    const { context, page, consoleMessages } = await openPage(browser);
    const alerts = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      dialog.accept();
    });
    try {
      await load(page, HOME_URL);
      await fillStorage(page);
      await page.evaluate(() => window.__held.close());
      const reloaded = page.waitForEvent('load');
      await page.evaluate(() => {
        const button = document.querySelector('[data-act="borrar_cache"]');
        document.body.remove();
        button.click();
      });
      await reloaded;
      assert.deepEqual(alerts, []);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('turno')), 'noche');
      assert.deepEqual(await originStorage(context), FULL);
      const warned = warnings(consoleMessages);
      assert.equal(warned.length, 1);
      assert.match(warned[0], /^Acción falló: borrar_cache TypeError/);
    } finally {
      await context.close();
    }
  });
});

// A stand-in for the shell's global script interface: it records each call and answers
// with a value, a promise, or the shell's refusal.
function shellStandIn({ devtoolsOpen = false, refuse = [], sync = false, noWindow = false, omit = [] }) {
  window.__shellCalls = [];
  const COMMANDS = {
    isDevtoolsOpen: 'plugin:webview|internal_toggle_devtools',
    openDevtools: 'plugin:webview|internal_toggle_devtools',
    closeDevtools: 'plugin:webview|internal_toggle_devtools',
    close: 'plugin:window|close',
  };
  const answer = (name, value) => {
    window.__shellCalls.push(name);
    if (refuse.includes(name)) {
      return Promise.reject(new Error(`Command ${COMMANDS[name]} not allowed by ACL`));
    }
    return sync ? value : Promise.resolve(value);
  };
  const win = {
    isDevtoolsOpen: () => answer('isDevtoolsOpen', devtoolsOpen),
    openDevtools: () => answer('openDevtools'),
    closeDevtools: () => answer('closeDevtools'),
    close: () => answer('close'),
  };
  for (const name of omit) delete win[name];
  window.__ZV_SHELL__ = {
    webviewWindow: { getCurrentWebviewWindow: () => answer('getCurrentWebviewWindow', noWindow ? null : win) },
  };
}

describe('devtools and salir through the global script interface', () => {
  const GET = 'getCurrentWebviewWindow';
  // [name, command, stand-in (null: no interface), calls, warning expected]
  const CASES = [
    ['devtools opens closed tools', 'devtools', {}, [GET, 'isDevtoolsOpen', 'openDevtools'], null],
    ['devtools closes open tools (plain values)', 'devtools', { devtoolsOpen: true, sync: true },
      [GET, 'isDevtoolsOpen', 'closeDevtools'], null],
    ['devtools refused at the question', 'devtools', { refuse: ['isDevtoolsOpen'] },
      [GET, 'isDevtoolsOpen'], /^DevTools error: Error: Command plugin:webview\|internal_toggle_devtools not allowed by ACL/],
    ['devtools refused at opening', 'devtools', { refuse: ['openDevtools'] },
      [GET, 'isDevtoolsOpen', 'openDevtools'], /^DevTools error: Error: Command .* not allowed by ACL/],
    ['devtools with a window lacking the question', 'devtools', { omit: ['isDevtoolsOpen'] },
      [GET], /^DevTools error: TypeError/],
    ['devtools with no window', 'devtools', { noWindow: true }, [GET], null],
    ['devtools with no interface', 'devtools', null, [], null],
    ['salir refused by the shell', 'salir', { refuse: ['close'] }, [GET, 'close'], null],
    ['salir allowed', 'salir', {}, [GET, 'close'], null],
    ['salir with no window', 'salir', { noWindow: true }, [GET], null],
    ['salir with no interface', 'salir', null, [], null],
  ];

  for (const [name, act, standIn, calls, warning] of CASES) {
    test(name, async () => {
      const { context, page, consoleMessages, errors } = await openPage(browser, {
        before: standIn ? [[shellStandIn, standIn]] : [],
      });
      try {
        await load(page, HOME_URL);
        if (act === 'salir') await clickVisible(page, 'Salir');
        else await clickHidden(page, act);
        await pause(page);
        assert.deepEqual(await page.evaluate(() => window.__shellCalls ?? []), calls);
        const warned = warnings(consoleMessages);
        if (warning) {
          assert.equal(warned.length, 1, warned.join('\n'));
          assert.match(warned[0], warning);
        } else {
          assert.deepEqual(warned, []);
        }
        // A refusal is swallowed: no unhandled rejection, the page stays and keeps its bar.
        assert.deepEqual(errors, []);
        assert.equal(page.url(), HOME_URL);
        assert.equal(await page.evaluate(() => document.querySelectorAll('#zv-alt-bar').length), 1);
      } finally {
        await context.close();
      }
    });
  }
});
