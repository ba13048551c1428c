// The installed Debian package at work: the desktop entry's command, found on PATH as a
// launcher would find it, opens the shell's window on the fixture's home page. Run by
// check_deb_install.sh through tests/e2e/run, with the package installed in its namespace.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { promisify } from 'node:util';
import { startFixture, page } from '../e2e/lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from '../e2e/lib/app.mjs';
import * as x from '../e2e/lib/x11.mjs';

const kEntry = '/usr/share/applications/com.zorvenda.zorvendarestaurant.desktop';
const run = promisify(execFile);

after(stopAll);

test('installed package: the desktop entry starts the window on the home page', async () => {
  const entry = fs.readFileSync(kEntry, 'utf8');
  const key = (k) => entry.match(new RegExp(`^${k}=(.*)$`, 'm'))?.[1];
  const command = key('Exec');
  assert.equal(command, 'zorvenda-restaurant', 'Exec names the command on PATH');
  const { stdout: where } = await run('sh', ['-c', `command -v ${command}`]);
  assert.equal(where.trim(), '/usr/bin/zorvenda-restaurant');

  const fixture = await startFixture({
    pages: { '/zorvendarestaurantapp': page({ title: 'Inicio', body: '<h1>Installed</h1>' }) },
  });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus, binary: command });

    await fixture.waitForRequest('/zorvendarestaurantapp');
    const win = await x.waitForWindow({ name: key('Name') });
    await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });
    const { stdout: wmClass } = await run('xprop', ['-id', String(win), 'WM_CLASS']);
    assert.match(wmClass, new RegExp(`"${key('StartupWMClass')}"`), 'WM_CLASS is StartupWMClass');

    await x.closeWindow(win);
    assert.equal((await exitWithin(app, 10000)).code, 0);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
