// The web view's data lives in a per-user folder named after the application identifier and
// survives a restart: local storage and cookies set in one run are there in the next.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';

after(stopAll);

test('local storage and cookies survive a restart in the data folder', async () => {
  const token = `t${Date.now()}`;
  const home = (req, res) => {
    const cookie = req.headers.cookie || '';
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store',
                         'Set-Cookie': `zvlogin=${token}; Max-Age=86400; Path=/; Secure; HttpOnly` });
    res.end(page({ title: 'Inicio', script: `addEventListener('load', () => {
      const kept = localStorage.getItem('zv-e2e');
      localStorage.setItem('zv-e2e', '${token}');
      zvReport('storage', { kept, cookie: ${JSON.stringify(cookie)} });
    });` }));
  };
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const first = launchApp({ profile, bus });
    const firstReport = await fixture.waitForReport((r) => r.kind === 'storage');
    assert.equal(firstReport.kept, null, 'fresh profile starts empty');
    assert.equal(firstReport.cookie, '');
    const win = await x.waitForWindow({ name: 'Zorvenda Restaurant' });
    await x.closeWindow(win);
    assert.deepEqual(await exitWithin(first, 10000), { code: 0, signal: null });
    assert.ok(fs.existsSync(profile.dataFolder), `data folder ${profile.dataFolder}`);

    fixture.reports.length = 0;
    launchApp({ profile, bus });
    const second = await fixture.waitForReport((r) => r.kind === 'storage');
    assert.equal(second.kept, token, 'local storage kept');
    assert.equal(second.cookie, `zvlogin=${token}`, 'login cookie kept');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
