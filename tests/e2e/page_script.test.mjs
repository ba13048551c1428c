// The page script in the real window: one quick-menu bar after all of the shell's
// evaluations, Alt shows it, and the user-switching page lands on the home page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { waitUntil } from './lib/wait.mjs';

after(stopAll);

const kTitle = 'Zorvenda Restaurant';

// The home page reports the bar once its load has finished and a watchdog period has
// passed, then every change of its visibility, and goes to the user-switching page when
// the test says so.
const homeScript = `
  let mounts = 0;
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.id === 'zv-alt-bar') mounts++;
  }).observe(document, { childList: true, subtree: true });
  addEventListener('load', () => setTimeout(() => {
    zvReport('bar', {
      mounts,
      bars: document.querySelectorAll('#zv-alt-bar').length,
      edges: document.querySelectorAll('#zv-alt-edge').length,
      styles: document.querySelectorAll('#zv-alt-style').length,
      watchdog: typeof window.__zvAltMenuWatchdog,
    });
    let shown = null;
    setInterval(() => {
      const bar = document.getElementById('zv-alt-bar');
      const now = !!bar && bar.classList.contains('zv-visible');
      if (now !== shown) zvReport('visible', { shown: now });
      shown = now;
    }, 50);
    setInterval(() => fetch('/e2e/next').then((r) => r.text()).then((t) => {
      if (t === 'blocked') location.assign('/cambiarusuario?u=2');
    }).catch(() => {}), 200);
  }, 2500));
`;

test('one bar after the evaluations, Alt shows it, the blocked page lands home', async () => {
  let next = '';
  const fixture = await startFixture({
    pages: {
      '/zorvendarestaurantapp': page({ title: 'Inicio', script: homeScript }),
      '/cambiarusuario': page({ title: 'cambiar', body: '<p>cambiar usuario</p>' }),
      '/e2e/next': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
        res.end(next);
      },
    },
  });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const win = await x.waitForWindow({ pid: app.pid, name: kTitle });

    const bar = await fixture.waitForReport((r) => r.kind === 'bar', { timeout: 30000, what: 'bar report' });
    // Mounted at the document's start and again by the finished evaluation; one of each left.
    assert.ok(bar.mounts >= 2, `mounts ${bar.mounts}`);
    assert.deepEqual({ bars: bar.bars, edges: bar.edges, styles: bar.styles, watchdog: bar.watchdog },
                     { bars: 1, edges: 1, styles: 1, watchdog: 'number' });
    assert.equal(bar.href, serviceUrl('/zorvendarestaurantapp'));

    // The flash is long over: hidden until Alt.
    await fixture.waitForReport((r) => r.kind === 'visible' && r.shown === false, { what: 'hidden bar' });
    await x.activate(win);
    await x.key('alt');
    await fixture.waitForReport((r) => r.kind === 'visible' && r.shown === true,
                                { timeout: 5000, what: 'bar shown by Alt' });

    const homeLoads = () => fixture.reportsOf('loaded').filter((r) => r.href === serviceUrl('/zorvendarestaurantapp'));
    const loadsBefore = homeLoads().length;
    next = 'blocked';
    const blockedAsked = await fixture.waitForRequest('/cambiarusuario', { timeout: 10000 });
    next = '';
    const back = await waitUntil(() => homeLoads().length > loadsBefore && homeLoads().at(-1),
                                 { timeout: 15000, what: 'home page again' });
    assert.ok(back.time >= blockedAsked.time);
    assert.equal(blockedAsked.search, '?u=2');
    assert.ok(app.running(), 'the window is still open');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
