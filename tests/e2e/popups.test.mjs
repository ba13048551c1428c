// What a hosted page can ask of the engine beyond the shell's own interface: permission
// prompts. The shell answers none, so nothing is granted and no prompt opens a window (the
// windows a page opens itself are in new-windows.test.mjs).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';

const probe = `
// Waits a moment after load so the test can note the windows that exist before it asks.
addEventListener('load', () => setTimeout(async () => {
  const out = {};
  try { out.notification = await Notification.requestPermission(); } catch (e) { out.notification = 'threw'; }
  out.geolocation = await new Promise((resolve) => {
    try {
      navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => resolve('error ' + e.code),
                                               { timeout: 3000 });
    } catch (e) { resolve('threw'); }
  });
  zvReport('probe', out);
}, 3000));`;

after(stopAll);

test('a page cannot obtain permissions', async () => {
  const fixture = await startFixture({ pages: {
    '/zorvendarestaurantapp': page({ title: 'Inicio', body: '<h1>home</h1>', script: probe }),
  } });
  const profile = makeProfile();
  try {
    launchApp({ profile, bus: await startBus(profile) });
    const win = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded');
    const before = await x.findWindows({});
    assert.ok(before.includes(win));
    const report = await fixture.waitForReport((r) => r.kind === 'probe', { timeout: 30000 });
    console.log('page saw', JSON.stringify(report));
    assert.equal(report.notification, 'denied');
    assert.equal(report.geolocation, 'error 1'); // PERMISSION_DENIED
    await sleep(1000);
    assert.deepEqual(await x.findWindows({}), before, 'a window appeared');
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win]);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
