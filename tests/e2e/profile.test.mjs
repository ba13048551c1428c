// The web view's data lives in a per-user folder named after the application identifier, or in
// the window's dataDirectory when it has one, and survives a restart: local storage and cookies
// set in one run are there in the next.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin, kIdentifier } from './lib/app.mjs';
import * as x from './lib/x11.mjs';

after(stopAll);

// A test build whose window's dataDirectory is ZV_E2E_DATA_DIRECTORY (fixtures/data_directory).
const configuredApp = () => path.join(path.dirname(process.env.ZV_COUNTING_APP), 'zv-e2e-data-directory');

const folders = [
  ['the per-user data folder', undefined, (profile) => profile.dataFolder],
  ['a configured data folder', configuredApp, (profile) => path.join(profile.HOME, 'perfiles', 'caja 1')],
];

for (const [where, binary, folderOf] of folders) {
test(`local storage and cookies survive a restart in ${where}`, async () => {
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
    const folder = folderOf(profile);
    const launch = () => launchApp({ profile, bus, binary: binary?.(),
                                     env: binary ? { ZV_E2E_DATA_DIRECTORY: folder } : {} });
    const bus = await startBus(profile);
    const first = launch();
    const firstReport = await fixture.waitForReport((r) => r.kind === 'storage');
    assert.equal(firstReport.kept, null, 'fresh profile starts empty');
    assert.equal(firstReport.cookie, '');
    const win = await x.waitForWindow({ name: 'Zorvenda Restaurant' });
    await x.closeWindow(win);
    assert.deepEqual(await exitWithin(first, 10000), { code: 0, signal: null });
    assert.ok(fs.existsSync(path.join(folder, 'cookies.sqlite')), `cookies in ${folder}`);
    if (folder !== profile.dataFolder) {
      for (const other of [profile.dataFolder, path.join(profile.XDG_CACHE_HOME, kIdentifier)])
        assert.ok(!fs.existsSync(other), `nothing kept in ${other}`);
      assert.ok(fs.existsSync(path.join(folder, 'cache')), 'the caches beside the data');
    }

    fixture.reports.length = 0;
    launch();
    const second = await fixture.waitForReport((r) => r.kind === 'storage');
    assert.equal(second.kept, token, 'local storage kept');
    assert.equal(second.cookie, `zvlogin=${token}`, 'login cookie kept');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
}

test('a relative data folder stops the start with the reason in the log', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': () => {} } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, binary: configuredApp(), env: { ZV_E2E_DATA_DIRECTORY: 'perfil' } });
    assert.deepEqual(await exitWithin(app, 20000), { code: 1, signal: null });
    assert.match(app.output(), /dataDirectory is not a usable folder \(not an absolute path\): perfil/);
    assert.equal(fixture.requests.length, 0, "no page asked for");
    assert.ok(!fs.existsSync(path.join(profile.HOME, 'perfil')), 'no folder made');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
