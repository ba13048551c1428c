// What a hosted page can ask of the engine beyond the shell's own interface: new windows and
// permission prompts. The shell answers neither, so no window opens and nothing is granted.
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
  try { out.open = window.open('/zorvendarestaurantapp/popup-open') === null ? 'null' : 'window'; }
  catch (e) { out.open = 'threw ' + e; }
  const a = document.createElement('a');
  a.href = '/zorvendarestaurantapp/popup-link'; a.target = '_blank'; document.body.append(a); a.click();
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

test('a page cannot open windows or obtain permissions', async () => {
  const fixture = await startFixture({ pages: {
    '/zorvendarestaurantapp': page({ title: 'Inicio', body: '<h1>home</h1>', script: probe }),
    '/zorvendarestaurantapp/popup-open': page({ title: 'popup', body: 'popup' }),
    '/zorvendarestaurantapp/popup-link': page({ title: 'popup', body: 'popup' }),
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
    assert.equal(report.open, 'null');
    assert.equal(report.notification, 'denied');
    assert.equal(report.geolocation, 'error 1'); // PERMISSION_DENIED
    await sleep(1000);
    assert.deepEqual(await x.findWindows({}), before, 'a window appeared');
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win]);
    const popups = fixture.requests.filter((r) => r.path.includes('popup-'));
    assert.deepEqual(popups, [], 'a popup address was requested');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
