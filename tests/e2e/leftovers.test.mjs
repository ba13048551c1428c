// Nothing of the shell stays behind: however it ends (window closed, SIGTERM, a fatal error)
// while its page spins the CPU, no process it started (web, network, sandbox helpers) is left
// once it has exited. Its processes are found by its process tree and by its session: the
// launch is a session of its own, and the sandbox's processes, which start sessions of their
// own, are seen in the tree while the shell still runs.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
// A test build whose setup hook ends the process through the shell's fatal error path once
// the page reports that it spins (fixtures/fatal_setup).
const fatalApp = () => path.join(path.dirname(process.env.ZV_COUNTING_APP), 'zv-e2e-fatal-later');

after(stopAll);

// pid -> { ppid, sid, start, state, name } for every process visible now.
function processes() {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const close = stat.lastIndexOf(')');
    const f = stat.slice(close + 2).split(' ');
    all.set(Number(entry), { name: stat.slice(stat.indexOf('(') + 1, close), state: f[0],
                             ppid: Number(f[1]), sid: Number(f[3]), start: f[19] });
  }
  return all;
}

// The shell's descendants, each with its start time (a pid alone could be reused).
function tree(root) {
  const all = processes();
  const found = new Map();
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, p] of all) {
      if (!found.has(pid) && (p.ppid === root || found.has(p.ppid))) {
        found.set(pid, p);
        grew = true;
      }
    }
  }
  return found;
}

// The sanitizer suite starts the shell through a script whose error-stream copy (a tee) is
// the shell's child too; it ends when the stream does, not with the shell.
const wrapped = () => {
  const head = Buffer.alloc(4);
  const fd = fs.openSync(process.env.ZV_APP, 'r');
  try { fs.readSync(fd, head, 0, 4, 0); } finally { fs.closeSync(fd); }
  return head.toString('latin1') !== '\x7fELF';
};

// Live processes that were in the tree, or are in the shell's session.
function leftovers(root, seen) {
  const left = [];
  for (const [pid, p] of processes()) {
    if (p.state === 'Z' || p.state === 'X' || (p.name === 'tee' && wrapped())) continue;
    const before = seen.get(pid);
    if ((before && before.start === p.start) || p.sid === root) left.push(`${pid} ${p.name}`);
  }
  return left;
}

const spinning = page({ title: 'Inicio', script: `addEventListener('load', () => setTimeout(() => {
  zvReport('spinning');
  setTimeout(() => { for (;;) {} }, 300);
}, 300));` });

// [how, binary, how the test ends it, exit status]
const endings = [
  ['its window is closed', undefined, async ({ win }) => { await x.closeWindow(win); }, 0],
  ['it gets SIGTERM', undefined, async ({ app }) => { process.kill(app.pid, 'SIGTERM'); }, 0],
  ['a fatal error ends it', fatalApp, async ({ failWhen }) => { fs.writeFileSync(failWhen, ''); }, 1],
];

for (const [how, binary, end, status] of endings) {
  test(`while the page spins and ${how}, no process of the shell outlives it`, async () => {
    const fixture = await startFixture({ pages: { [kHome]: spinning } });
    const profile = makeProfile();
    try {
      const failWhen = path.join(profile.HOME, 'fail-now');
      const bus = await startBus(profile);
      const app = launchApp({ profile, bus, binary: binary?.(), env: { ZV_E2E_FAIL_WHEN: failWhen } });
      const win = await x.waitForWindow({ name: kTitle });
      await fixture.waitForReport((r) => r.kind === 'spinning', { timeout: 30000 });
      await sleep(1000);
      const seen = tree(app.pid);
      const names = [...seen.values()].map((p) => p.name);
      for (const name of ['WebKitWebProces', 'WebKitNetworkPr', 'bwrap', 'xdg-dbus-proxy'])
        assert.ok(names.includes(name), `no ${name} in the tree: ${names}`);

      const started = Date.now();
      await end({ app, win, failWhen });
      const result = await exitWithin(app, 15000);
      console.log(`${how}: the shell ended ${Date.now() - started} ms later`);
      assert.deepEqual(result, { code: status, signal: null }, app.output());
      if (status) assert.match(app.output(), /Failed to setup app: the test asked for a failure/);
      const left = leftovers(app.pid, seen);
      assert.deepEqual(left, [], `left behind; the tree was ${[...seen].map(([pid, p]) => `${pid} ${p.name}`)}`);
    } finally {
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
}

test('replacing the web process twice leaves no defunct process under the shell', async () => {
  const fixture = await startFixture({ pages: { [kHome]: page({ title: 'Inicio' }) } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000 });
    for (let kill = 1; kill <= 2; kill++) {
      const loaded = fixture.reportsOf('loaded').length;
      const renderers = [...tree(app.pid)].filter(([, p]) => p.name === 'WebKitWebProces' && p.state !== 'Z');
      assert.ok(renderers.length > 0, 'a web content process to kill');
      for (const [pid] of renderers) process.kill(pid, 'SIGKILL');
      await waitUntil(() => fixture.reportsOf('loaded').length > loaded, { timeout: 20000, what: `home after kill ${kill}` });
    }
    // A few seconds for the sandbox's processes to end and be waited for.
    const defunct = () => [...tree(app.pid)].filter(([, p]) => p.state === 'Z').map(([pid, p]) => `${pid} ${p.name}`);
    await waitUntil(() => defunct().length === 0 || null, { timeout: 8000, what: 'no defunct process' })
      .catch(() => assert.deepEqual(defunct(), [], 'defunct processes under the shell'));
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// A child the launch had before the shell was executed in its process (here a sleep a
// wrapper script left behind) is not the engine's: the shell neither waits for it nor ends it.
test('a child the process had before the shell started is left alone at exit', async () => {
  const fixture = await startFixture({ pages: { [kHome]: page({ title: 'Inicio' }) } });
  const profile = makeProfile();
  try {
    const pidFile = path.join(profile.HOME, 'sleep.pid');
    const app = launchApp({ profile, bus: await startBus(profile), binary: '/bin/sh',
                            args: ['-c', 'sleep 60 & echo $! > "$1"; exec "$0"', process.env.ZV_APP, pidFile] });
    const win = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000 });
    const sleeper = Number(fs.readFileSync(pidFile, 'utf8'));
    assert.equal(processes().get(sleeper)?.ppid, app.pid, 'the sleep is the shell\'s child');
    await x.closeWindow(win);
    assert.deepEqual(await exitWithin(app, 15000), { code: 0, signal: null });
    assert.doesNotMatch(app.output(), /did not end; killing it/);
    const after = processes().get(sleeper);
    assert.ok(after && after.state !== 'Z', 'the sleep still runs');
    process.kill(sleeper, 'SIGKILL');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
