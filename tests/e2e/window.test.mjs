// The main window: title, maximized state and restored size, the home page on screen, no page
// zoom, the inspector's shortcut, and the end of the process when the window is closed.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
// A solid colour the screenshot check looks for.
const kHomeColour = [32, 96, 160];

const home = page({
  title: 'Inicio',
  style: `body{background:rgb(${kHomeColour.join(',')});color:#fff;font:32px sans-serif}`,
  body: '<h1>Fixture home page</h1>',
  script: `addEventListener('resize', () => zvReport('resized',
             { width: innerWidth, height: innerHeight, ratio: devicePixelRatio }));
           addEventListener('load', () => zvReport('size',
             { width: innerWidth, height: innerHeight, ratio: devicePixelRatio }));`,
});

after(stopAll);

test('main window: maximized, titled, shows the home page, no zoom, inspector, closes with status 0', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus });

    await fixture.waitForRequest('/zorvendarestaurantapp');
    const win = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });

    const state = await waitUntil(async () => {
      const s = await x.netWmState(win);
      return s.includes('_NET_WM_STATE_MAXIMIZED_VERT') && s.includes('_NET_WM_STATE_MAXIMIZED_HORZ') && s;
    }, { what: 'maximized state', timeout: 5000 });
    assert.ok(!state.includes('_NET_WM_STATE_HIDDEN'));
    const maxed = await x.geometry(win);
    assert.ok(maxed.width > 1200 && maxed.height > 700, `maximized size ${JSON.stringify(maxed)}`);

    // The first paint can take a few seconds on a software renderer: poll the screen.
    const shot = path.join(process.env.ZV_E2E_ARTIFACTS, 'main-window.png');
    await waitUntil(async () => {
      await x.screenshot(shot);
      const [r, g, b] = await x.pixel(shot, 900, 600);
      return r === kHomeColour[0] && g === kHomeColour[1] && b === kHomeColour[2];
    }, { what: 'home page colour on screen', timeout: 20000, interval: 300 });
    assert.ok(await x.uniqueColours(shot) > 50, 'screenshot is not blank');

    // No zoom by keyboard or Ctrl+wheel: the page's CSS width stays as it was.
    const before = fixture.reportsOf('size')[0];
    await x.activate(win);
    await x.key('ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+minus');
    await x.ctrlWheel(640, 400, 4);
    await x.ctrlWheel(640, 400, 5);
    await sleep(800);
    for (const r of fixture.reportsOf('resized')) {
      assert.equal(r.width, before.width, 'page zoomed');
      assert.equal(r.ratio, before.ratio, 'page zoomed');
    }

    // Developer tools: the engine's shortcut opens the inspector, docked below the page.
    await x.key('ctrl+shift+i');
    await fixture.waitForReport((r) => r.kind === 'resized' && r.height < before.height / 2 + 100,
                                { what: 'inspector docked under the page', timeout: 20000 });

    // Restoring gives the configured size.
    await x.doubleClickAt(640, maxed.y - 8);
    const restored = await waitUntil(async () => {
      const g = await x.geometry(win);
      return g.width === 800 && g.height === 600 && g;
    }, { what: 'restored 800x600 window', timeout: 5000 });
    assert.equal(restored.width, 800);
    assert.ok(!(await x.netWmState(win)).includes('_NET_WM_STATE_MAXIMIZED_VERT'));

    await x.closeWindow(win);
    assert.deepEqual(await exitWithin(app, 10000), { code: 0, signal: null });

    // The bus name went with it: the next launch is a first instance with a window of its own.
    const next = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    assert.ok(next.running());
    await next.stop();
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
