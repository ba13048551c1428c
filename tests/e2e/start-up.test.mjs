// Start-up against an unfriendly session: a bus that refuses the application's name, GLib's
// own command-line options, and a bus address that leads nowhere. In each the shell starts
// with its window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin, kIdentifier } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const home = page({ title: 'Inicio', body: '<h1>home</h1>' });
const probeLibrary = () => path.join(path.dirname(process.env.ZV_COUNTING_APP), 'unsetenv-probe.so');
// The sanitizer suite starts the shell through a shell script, which the probe would measure.
const startedDirectly = () => {
  const head = Buffer.alloc(4);
  const fd = fs.openSync(process.env.ZV_APP, 'r');
  try { fs.readSync(fd, head, 0, 4, 0); } finally { fs.closeSync(fd); }
  return head.toString('latin1') === '\x7fELF';
};

after(stopAll);

async function withFixture(body) {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    await body(fixture, profile);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
}

test('a bus that refuses the name: every launch is an ordinary instance with its window', async () => {
  await withFixture(async (fixture, profile) => {
    const bus = await startBus(profile, { denyOwn: kIdentifier });
    const one = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });
    const two = launchApp({ profile, bus });
    await waitUntil(async () => (await x.findWindows({ name: kTitle })).length === 2,
                    { what: 'a window from each launch', timeout: 20000 });
    await sleep(500);
    assert.ok(one.running() && two.running(), `${one.output()}\n${two.output()}`);
    for (const app of [one, two]) {
      assert.match(app.output(), /running as an ordinary instance/);
      assert.doesNotMatch(app.output(), /Failed to register/);
    }
  });
});

test('GLib\'s --gapplication-service changes nothing: the window opens, a second launch hands over', async () => {
  await withFixture(async (fixture, profile) => {
    const bus = await startBus(profile);
    const first = launchApp({ profile, bus, args: ['--gapplication-service'] });
    const win = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });

    await x.minimize(win);
    await waitUntil(async () => (await x.wmState(win)) === 'Iconic', { what: 'minimised window' });
    const second = launchApp({ profile, bus, args: ['--gapplication-service'] });
    assert.deepEqual(await exitWithin(second, 5000), { code: 0, signal: null }, second.output());
    await waitUntil(async () => (await x.wmState(win)) === 'Normal', { what: 'restored window' });
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win]);
    assert.ok(first.running());
  });
});

// The address is dropped (or kept) before any thread of GLib, GTK or the shell exists: unsetenv
// is not safe beside getenv in another thread. The preloaded probe counts the threads when
// main() begins (the engine's allocator starts one from a library constructor) and when the
// address is dropped.
for (const [what, reachable] of [['a bus that is gone', false], ['a live bus', true]]) {
  test(`session bus address with ${what}: ${reachable ? 'kept' : 'dropped before any thread of ours starts'}`, async (t) => {
    if (!startedDirectly()) return t.skip('the shell is started through a wrapper script');
    assert.ok(fs.existsSync(probeLibrary()), `no probe library at ${probeLibrary()}`);
    await withFixture(async (fixture, profile) => {
      const log = path.join(profile.HOME, 'unsetenv.log');
      const bus = reachable ? await startBus(profile) : null;
      const env = { LD_PRELOAD: probeLibrary(), ZV_E2E_UNSETENV_LOG: log,
                    ...(reachable ? {} : { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/zv-bus' }) };
      const app = launchApp({ profile, bus, env });
      await x.waitForWindow({ name: kTitle });
      await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });
      assert.ok(app.running(), app.output());
      const seen = fs.readFileSync(log, 'utf8');
      const atMain = (seen.match(/^main=(\d+)$/m) || [])[1];
      assert.ok(atMain, seen);
      assert.equal(seen, `main=${atMain}\n${reachable ? '' : `unsetenv=${atMain}\n`}`);
    });
  });
}
