// One instance per session bus: a second launch hands over and ends with status 0 without a
// window, and the first instance restores and focuses its window. Without a bus every launch
// is an ordinary instance.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { spawnSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin, kIdentifier, appPath } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const home = page({ title: 'Inicio', body: '<h1>home</h1>' });

after(stopAll);

// The full program the launcher executes when no instance runs.
const shellPath = () => path.join(path.dirname(appPath()), '../lib/zorvenda-restaurant/zorvenda-restaurant-shell');

// A first instance on a bus of its own, its home page loaded and its window minimised.
async function minimisedFirstInstance(fixture, profile) {
  const bus = await startBus(profile);
  const first = launchApp({ profile, bus });
  const win = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'loaded');
  await x.minimize(win);
  await waitUntil(async () => (await x.wmState(win)) === 'Iconic', { what: 'minimised window' });
  return { bus, first, win };
}

test('a second launch restores and focuses the minimised first window, opens none, exits 0', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const { bus, first, win } = await minimisedFirstInstance(fixture, profile);
    assert.notEqual(await x.activeWindow(), win);

    // From another folder, with arguments (one with a space and a "|").
    const elsewhere = fs.mkdtempSync(path.join(profile.HOME, 'cwd-'));
    const before = new Set(await x.allWindowsOfClass('zorvenda'));
    assert.ok(before.has(win));
    const started = Date.now();
    const second = launchApp({ profile, bus, cwd: elsewhere, args: ['--x', 'a b|c'] });
    // Watch the X server while it runs: not one new window, mapped or not, not even briefly.
    const watched = new Set();
    const watch = (async () => {
      while (second.running()) {
        for (const id of await x.allWindowsOfClass('zorvenda')) if (!before.has(id)) watched.add(id);
        await sleep(20);
      }
    })();
    const result = await exitWithin(second, 5000);
    const took = Date.now() - started;
    await watch;
    console.log(`second launch ended after ${took} ms`);
    assert.deepEqual(result, { code: 0, signal: null });
    assert.deepEqual([...watched], [], 'second launch made a window');

    await waitUntil(async () => (await x.wmState(win)) === 'Normal', { what: 'restored window' });
    await waitUntil(async () => (await x.activeWindow()) === win, { what: 'focused window', timeout: 5000 });
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win], 'still exactly one window');
    assert.ok(first.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// Two first launches racing both pass the launcher: the one that finds the other on the bus is
// the shell itself, and it hands over the same way.
test('the shell started past the launcher hands a second launch over too, and exits 0', async (t) => {
  const shell = shellPath();
  if (!fs.existsSync(shell)) return t.skip(`no shell beside the launcher (${shell})`);
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const { bus, first, win } = await minimisedFirstInstance(fixture, profile);

    const second = launchApp({ profile, bus, binary: shell, args: ['--x'] });
    assert.deepEqual(await exitWithin(second, 10000), { code: 0, signal: null }, second.output());
    await waitUntil(async () => (await x.wmState(win)) === 'Normal', { what: 'restored window' });
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win], 'still exactly one window');
    assert.ok(first.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// Anyone on the bus can activate the action: a folder with a zero byte inside is refused with a
// log line, and the window still comes forward.
test('a hand-over whose byte strings hide bytes after a zero is logged and still restores', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  try {
    const { bus, first, win } = await minimisedFirstInstance(fixture, profile);

    const objectPath = '/' + kIdentifier.replaceAll('.', '/');
    const parameter = '[<([byte 0x2f, 0x00, 0x78, 0x00], [[byte 0x61, 0x00]])>]';
    const call = spawnSync('gdbus', ['call', '--session', '--dest', kIdentifier, '--object-path', objectPath,
                                     '--method', 'org.gtk.Actions.Activate', 'second-launch', parameter, '{}'],
                           { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8' });
    assert.equal(call.status, 0, call.stderr);

    await waitUntil(async () => (await x.wmState(win)) === 'Normal', { what: 'restored window' });
    await waitUntil(() => first.output().includes('second launch: a zero byte before the end of what the other '
                                                  + 'launch sent; its folder and arguments are ignored'),
                    { what: 'the log line', timeout: 5000 });
    assert.ok(first.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// A first instance that owns the name and has stopped answering (stopped here): the launch waits
// for it 10 s, not GDBus's 25, ends with status 0 and says why; let go on, the first instance
// reads the hand-over it was kept from. The shell started past the launcher asks it the same
// way before GApplication's registration would (which waits for it without a limit).
for (const [what, binary] of [['the launcher', () => appPath()], ['the shell past the launcher', shellPath]]) {
  test(`${what}, launched again while the first instance does not answer, ends after 10 s, saying so in shell.log`, async (t) => {
    if (!fs.existsSync(binary())) return t.skip(`no ${binary()}`);
    const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
    const profile = makeProfile();
    let stopped = null;
    try {
      const { bus, first, win } = await minimisedFirstInstance(fixture, profile);
      process.kill(first.pid, 'SIGSTOP');
      stopped = first.pid;
      const started = Date.now();
      const second = launchApp({ profile, bus, binary: binary() });
      const result = await exitWithin(second, 20000);
      const took = Date.now() - started;
      console.log(`second launch ended after ${took} ms`);
      assert.deepEqual(result, { code: 0, signal: null }, second.output());
      assert.ok(took >= 10000, `gave up after ${took} ms, before the running instance's time limit`);
      const line = new RegExp(`single-instance: the running instance \\(process ${first.pid}\\) did not take `
                              + 'the hand-over within 10 s \\([^)]+\\); this launch ends without it');
      assert.match(second.output(), line);
      const logged = fs.readFileSync(path.join(profile.HOME, '.local/state', kIdentifier, 'shell.log'), 'utf8');
      assert.match(logged, line);

      process.kill(first.pid, 'SIGCONT');
      stopped = null;
      await waitUntil(async () => (await x.wmState(win)) === 'Normal', { what: 'restored window' });
      assert.deepEqual(await x.findWindows({ name: kTitle }), [win], 'still exactly one window');
    } finally {
      if (stopped) try { process.kill(stopped, 'SIGCONT'); } catch { /* gone */ }
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
}

// No address at all, and an address whose bus is gone (the web process sandbox must not
// trip over it either).
for (const [what, env] of [['no address', {}],
                           ['a stale address', { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/zv-bus' }]]) {
  test(`without a session bus (${what}) each launch runs as an ordinary instance`, async () => {
    const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
    const profile = makeProfile();
    try {
      const one = launchApp({ profile, bus: null, env });
      const two = launchApp({ profile, bus: null, env });
      await waitUntil(async () => (await x.findWindows({ name: kTitle })).length === 2,
                      { what: 'a window from each launch', timeout: 20000 });
      await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page loaded' });
      await sleep(500);
      assert.ok(one.running() && two.running());
    } finally {
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
}

// A bus that takes the connection and never says a word: the launch goes on without it.
test('a session bus that accepts and never answers: the window opens within seconds, as an ordinary instance', async () => {
  const fixture = await startFixture({ pages: { '/zorvendarestaurantapp': home } });
  const profile = makeProfile();
  const socket = path.join(profile.HOME, 'silent-bus');
  const held = [];
  const silent = net.createServer((c) => { held.push(c); c.on('error', () => {}); });
  await new Promise((resolve) => silent.listen(socket, resolve));
  try {
    const started = Date.now();
    const app = launchApp({ profile, bus: { address: `unix:path=${socket}` } });
    await x.waitForWindow({ name: kTitle }, 15000);
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 15000 });
    const took = Date.now() - started;
    console.log(`window and page ${took} ms after the launch`);
    assert.ok(took < 12000, `took ${took} ms`);
    assert.ok(held.length > 0, 'the launch did try the bus');
    assert.match(app.output(), /session bus does not answer within 1\.5 s; running as an ordinary instance/);
    assert.ok(app.running());
  } finally {
    await stopAll();
    for (const c of held) c.destroy();
    await new Promise((resolve) => silent.close(resolve));
    await fixture.close();
    profile.remove();
  }
});
