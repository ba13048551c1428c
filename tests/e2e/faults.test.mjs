// Faults the shell must live through: a service that drops connections, a page that spins
// or floods the call channel, a stop by signal, and a predecessor killed outright.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';

after(stopAll);

function vmRssKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number((status.match(/^VmRSS:\s+(\d+) kB/m) || [])[1]);
}

// A second launch on the same bus is answered by the first instance's main loop.
async function secondLaunchAnswers(profile, bus) {
  const second = launchApp({ profile, bus });
  assert.deepEqual(await exitWithin(second, 20000), { code: 0, signal: null },
                   'the second launch was answered');
}

// The first request for the home page is cut off; later ones are served in full.
const cuts = [
  ['before the headers', (req, res) => res.socket.destroy()],
  ['in the middle of the body', (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store',
                         'Content-Length': '100000' });
    res.write(`<!doctype html><html><head><title>cut</title></head><body>${'x'.repeat(20000)}`);
    setTimeout(() => res.socket.destroy(), 200);
  }],
];

for (const [where, cut] of cuts) {
  test(`a connection closed ${where}: the shell lives and a later load of the page works`, async () => {
    let served = 0;
    const full = page({ title: 'Inicio', script: `addEventListener('load', () => zvReport('home'))` });
    const fixture = await startFixture({ pages: {
      [kHome]: (req, res) => {
        if (served++ === 0) return cut(req, res);
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
        res.end(full);
      },
    } });
    const profile = makeProfile();
    try {
      const app = launchApp({ profile, bus: await startBus(profile) });
      await x.waitForWindow({ name: kTitle });
      await fixture.waitForRequest(kHome, { timeout: 20000 });
      const home = await fixture.waitForReport((r) => r.kind === 'home', { timeout: 30000, what: 'a later load' });
      assert.equal(home.href, serviceUrl(kHome));
      assert.ok(served >= 2, `requests for the page: ${served}`);
      // The shell's own retry, not the engine, asked again.
      assert.match(app.output(), /^outage: .*; retrying in 5 s$/m);
      assert.ok(app.running(), 'the shell lives');
    } finally {
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
}

test('a page that spins the CPU does not stop the shell from answering a second launch', async () => {
  const fixture = await startFixture({ pages: {
    [kHome]: page({ title: 'Inicio', script: `addEventListener('load', () => setTimeout(() => {
      zvReport('spinning');
      setTimeout(() => { for (;;) {} }, 300);
    }, 500));` }),
  } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'spinning', { timeout: 30000 });
    await sleep(1500);
    await secondLaunchAnswers(profile, bus);
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('100,000 refused calls: all rejected, the shell stays within +200 MiB and answers a second launch', async () => {
  const kCalls = 100000;
  const fixture = await startFixture({ pages: {
    [kHome]: page({ title: 'Inicio', script: `addEventListener('load', () => setTimeout(async () => {
      const invoke = window.__ZV_SHELL__.core.invoke;
      const errors = new Map();
      let resolved = 0;
      zvReport('flooding');
      const calls = [];
      for (let i = 0; i < ${kCalls}; i++) {
        calls.push(invoke('plugin:zv_flood|call', { i }).then(() => { resolved++; }, (e) => {
          const text = String(e);
          errors.set(text, (errors.get(text) || 0) + 1);
        }));
      }
      await Promise.all(calls);
      zvReport('flooded', { resolved, errors: Object.fromEntries(errors) });
    }, 1000));` }),
  } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const app = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'flooding', { timeout: 30000 });
    const before = vmRssKiB(app.pid);
    let peak = before;
    const report = await waitUntil(() => {
      peak = Math.max(peak, vmRssKiB(app.pid));
      return fixture.reports.find((r) => r.kind === 'flooded');
    }, { timeout: 150000, interval: 200, what: 'end of the flood' });
    console.log(`VmRSS ${before} kB before, ${peak} kB at the peak`);
    assert.deepEqual({ resolved: report.resolved, errors: report.errors },
                     { resolved: 0, errors: { 'Command plugin:zv_flood|call not allowed by ACL': kCalls } });
    assert.ok(peak - before < 200 * 1024, `grew by ${peak - before} kB`);
    await secondLaunchAnswers(profile, bus);
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('SIGTERM, SIGINT and SIGHUP end the shell with status 0 and the profile intact', async () => {
  const home = page({ title: 'Inicio', script: `addEventListener('load', () => {
    const kept = localStorage.getItem('zv-e2e');
    fetch('/e2e/token').then((r) => r.text()).then((token) => {
      localStorage.setItem('zv-e2e', token);
      zvReport('storage', { kept, token });
    });
  })` });
  let token = '';
  const fixture = await startFixture({ pages: {
    [kHome]: home,
    '/e2e/token': (req, res) => { res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' }); res.end(token); },
  } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    let previous = null;
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP', null]) {
      token = `t-${signal}-${Date.now()}`;
      fixture.reports.length = 0;
      const app = launchApp({ profile, bus });
      const report = await fixture.waitForReport((r) => r.kind === 'storage', { timeout: 30000 });
      assert.equal(report.kept, previous, 'the value of the run before');
      if (!signal) break;
      await sleep(500);
      process.kill(app.pid, signal);
      assert.deepEqual(await exitWithin(app, 15000), { code: 0, signal: null }, `${signal} ends with status 0`);
      previous = token;
    }
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('after kill -9 of the first instance the next launch becomes the first instance', async () => {
  const fixture = await startFixture({ pages: { [kHome]: page({ title: 'Inicio' }) } });
  const profile = makeProfile();
  try {
    const bus = await startBus(profile);
    const killed = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000 });
    process.kill(killed.pid, 'SIGKILL');
    assert.deepEqual(await exitWithin(killed, 10000), { code: null, signal: 'SIGKILL' });
    await waitUntil(async () => (await x.findWindows({ name: kTitle })).length === 0,
                    { what: 'the killed window gone' });

    fixture.reports.length = 0;
    const next = launchApp({ profile, bus });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000, what: 'home page of the next launch' });
    assert.ok(next.running(), 'the next launch stays as the first instance');
    // And it owns the name now: a launch after it hands over.
    await secondLaunchAnswers(profile, bus);
    assert.equal((await x.findWindows({ name: kTitle })).length, 1);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
