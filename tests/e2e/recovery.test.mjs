// The shell brings the window back by itself: after the service was unreachable (retrying the
// failed address with growing pauses) and after its web content process died (reloading the
// home page, at most three times a minute).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, exitWithin } from './lib/app.mjs';
import { descendants } from './lib/processes.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';

after(stopAll);

// Reports once the page script had time to mount its quick-menu bar.
const aliveScript = `addEventListener('load', () => setTimeout(() => zvReport('alive', {
  alive: window.zvAltMenuAlive === true, bars: document.querySelectorAll('#zv-alt-bar').length }), 1500));`;

const lines = (app, pattern) => app.output().split('\n').filter((l) => pattern.test(l));
const waitForLine = (app, pattern, opts = {}) =>
  waitUntil(() => lines(app, pattern).at(-1), { what: `stderr line ${pattern}`, ...opts });


test('service down at start: error page, retries after 5 then 10 s, home loads once it is up, Inicio works', async () => {
  const profile = makeProfile();
  let fixture = null;
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const first = await waitForLine(app, /^outage: .*; retrying in \d+ s$/, { timeout: 20000 });
    assert.match(first, new RegExp(`^outage: ${serviceUrl(kHome)} could not be reached \\(.*\\); retrying in 5 s$`));
    await x.waitForWindow({ name: kTitle });
    // The retry after 5 s fails too, and the next pause is longer.
    await waitForLine(app, /^outage: .*; retrying in 10 s$/, { timeout: 15000 });
    assert.ok(app.running(), 'the shell lives through the outage');

    fixture = await startFixture({ pages: {
      [kHome]: page({ title: 'Inicio', script: `${aliveScript}
        addEventListener('load', () => setTimeout(() => {
          if (!sessionStorage.getItem('went')) { sessionStorage.setItem('went', '1'); location.assign('/otra'); }
        }, 2500));` }),
      // Presses the bar's Inicio button the way a click does.
      '/otra': page({ title: 'otra', script: `addEventListener('load', () => setTimeout(() => {
        const button = document.querySelector('#zv-alt-bar button[data-act="inicio"]');
        zvReport('inicio', { found: !!button });
        if (button) button.click();
      }, 1500));` }),
    } });
    const alive = await fixture.waitForReport((r) => r.kind === 'alive', { timeout: 25000, what: 'home page after the outage' });
    assert.deepEqual({ href: alive.href, alive: alive.alive, bars: alive.bars },
                     { href: serviceUrl(kHome), alive: true, bars: 1 });
    await waitForLine(app, new RegExp(`^outage: the page loaded; retries of ${serviceUrl(kHome)} stop$`), { timeout: 5000 });

    const pressed = await fixture.waitForReport((r) => r.kind === 'inicio', { timeout: 15000, what: 'Inicio pressed' });
    assert.equal(pressed.found, true, 'the bar has an Inicio button');
    const back = await fixture.waitForReport((r) => r.kind === 'alive' && r.time > pressed.time,
                                             { timeout: 15000, what: 'home page after Inicio' });
    assert.equal(back.href, serviceUrl(kHome));
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture?.close();
    profile.remove();
  }
});

test('Inicio on the error page stops the retries of the failed address and goes home', async () => {
  const fixture = await startFixture({ pages: {
    [kHome]: page({ title: 'Inicio', script: `${aliveScript}
      addEventListener('load', () => setTimeout(() => {
        const r = document.querySelector('#zv-alt-bar button[data-act="inicio"]').getBoundingClientRect();
        zvReport('button', { x: r.x, y: r.y, width: r.width, height: r.height });
        if (!sessionStorage.getItem('went')) { sessionStorage.setItem('went', '1'); location.assign('/cortada'); }
      }, 2500));` }),
    // Always cut off: the service looks unreachable for this address only.
    '/cortada': (req, res) => res.socket.destroy(),
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const win = await x.waitForWindow({ name: kTitle });
    const button = await fixture.waitForReport((r) => r.kind === 'button', { timeout: 30000 });
    await waitForLine(app, new RegExp(`^outage: ${serviceUrl('/cortada')} could not be reached .*; retrying in 5 s$`), { timeout: 10000 });
    // The error page has its bar once the page script ran there; Alt shows it.
    await sleep(1500);
    const cut = () => fixture.requests.filter((r) => r.path === '/cortada').length;
    // The engine may ask twice itself when a reused connection is dropped.
    const tried = cut();
    const at = await x.geometry(win);
    await x.activate(win);
    await x.key('alt');
    await sleep(300);
    execFileSync('xdotool', ['mousemove', String(Math.round(at.x + button.x + button.width / 2)),
                             String(Math.round(at.y + button.y + button.height / 2)), 'click', '1']);
    const home = await fixture.waitForReport((r) => r.kind === 'alive' && r.time > button.time,
                                             { timeout: 15000, what: 'home page after Inicio' });
    assert.equal(home.href, serviceUrl(kHome));
    assert.deepEqual(lines(app, /^outage: a new navigation started; /),
                     [`outage: a new navigation started; retries of ${serviceUrl('/cortada')} stop`]);
    // Past the pause the retry would have used.
    await sleep(6000);
    assert.equal(cut(), tried, 'no retry of the failed address after Inicio');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('the network coming back retries at once, and the pending pause is dropped', async () => {
  const profile = makeProfile();
  let fixture = null;
  let routed = false;
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    await waitForLine(app, /^outage: .*; retrying in 10 s$/, { timeout: 25000 });
    fixture = await startFixture({ pages: { [kHome]: page({ title: 'Inicio', script: aliveScript }) } });
    // A default route is what the system's network monitor counts as "network available".
    execFileSync('ip', ['route', 'add', 'default', 'dev', 'lo']);
    routed = true;
    await waitForLine(app, /^outage: the network is back; retrying .* now$/, { timeout: 5000 });
    await fixture.waitForReport((r) => r.kind === 'alive', { timeout: 15000, what: 'home page' });
    // The 10 s pause would have ended by now; its timer must be gone.
    await sleep(11000);
    assert.equal(fixture.reportsOf('alive').length, 1, 'one home page load');
    assert.equal(fixture.requests.filter((r) => r.path === kHome).length, 1);
  } finally {
    if (routed) execFileSync('ip', ['route', 'del', 'default', 'dev', 'lo']);
    await stopAll();
    await fixture?.close();
    profile.remove();
  }
});

test('the network coming back while a retry is under way: once that retry fails, the next comes at once', async () => {
  const profile = makeProfile();
  let fixture = null;
  let routed = false;
  let held = null;
  let up = false;
  try {
    // The home's first load is cut, the retry after 5 s is held unanswered, and cut once the
    // network is back; then the service answers.
    let loads = 0;
    fixture = await startFixture({ pages: { [kHome]: (req, res) => {
      loads += 1;
      if (up) {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
        return res.end(page({ title: 'Inicio', script: aliveScript }));
      }
      if (loads === 1) return req.socket.destroy();
      held = req;
    } } });
    const app = launchApp({ profile, bus: await startBus(profile) });
    await waitForLine(app, /^outage: .*; retrying in 5 s$/, { timeout: 20000 });
    await waitUntil(() => held, { what: 'the retry under way', timeout: 15000 });
    // A default route is what the system's network monitor counts as "network available".
    execFileSync('ip', ['route', 'add', 'default', 'dev', 'lo']);
    routed = true;
    await waitForLine(app, /^outage: the network is back; the try of .* under way is waited for$/, { timeout: 5000 });
    up = true;
    held.socket.destroy();
    await waitForLine(app, /^outage: .*; retrying in 10 s$/, { timeout: 5000 });
    // Not the 10 s pause: the try comes as soon as the shell's page is up.
    await waitForLine(app, /^outage: the network came back during the last try; retrying .* now$/, { timeout: 5000 });
    await fixture.waitForReport((r) => r.kind === 'alive', { timeout: 15000, what: 'home page' });
    assert.equal(lines(app, /^outage: the pause is over/).length, 1, 'only the first pause was waited for');
    assert.equal(loads, 3);
  } finally {
    if (routed) execFileSync('ip', ['route', 'del', 'default', 'dev', 'lo']);
    await stopAll();
    await fixture?.close();
    profile.remove();
  }
});

test('closing the window while a retry is pending ends the shell with status 0', async () => {
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const win = await x.waitForWindow({ name: kTitle });
    await waitForLine(app, /^outage: .*; retrying in 5 s$/, { timeout: 20000 });
    await x.closeWindow(win);
    assert.deepEqual(await exitWithin(app, 10000), { code: 0, signal: null });
    assert.doesNotMatch(app.output(), /recovery failed/);
  } finally {
    await stopAll();
    profile.remove();
  }
});

test('a killed web content process: the home page comes back three times, then the shell page, then home after the minute', async () => {
  const fixture = await startFixture({ pages: {
    [kHome]: page({ title: 'Inicio', script: aliveScript }),
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'alive', { timeout: 30000, what: 'first home page' });

    for (let kill = 1; kill <= 4; kill++) {
      const renderers = await waitUntil(() => {
        const found = descendants(app.pid, 'WebKitWebProces');
        return found.length ? found : null;
      }, { what: 'web content process' });
      const aliveBefore = fixture.reportsOf('alive').length;
      for (const pid of renderers) process.kill(pid, 'SIGKILL');
      if (kill <= 3) {
        const report = await waitUntil(() => fixture.reportsOf('alive').length > aliveBefore &&
                                              fixture.reportsOf('alive').at(-1),
                                       { timeout: 20000, what: `home page after kill ${kill}` });
        assert.equal(report.href, serviceUrl(kHome));
        assert.equal(report.alive, true, 'the page script ran again');
        assert.equal(lines(app, /^recovery: web content process crashed; reloading /).length, kill);
      } else {
        const spent = await waitForLine(app, /^recovery: web content process crashed; too many recoveries/, { timeout: 10000 });
        const pause = Number(/home again in (\d+) s$/.exec(spent)?.[1]);
        assert.ok(pause > 0 && pause <= 60, spent);
        const spentAt = Date.now();
        // The shell's page, in a web process of its own; no reload of home meanwhile.
        await waitUntil(() => descendants(app.pid, 'WebKitWebProces').length > 0,
                        { timeout: 10000, what: 'a live web content process for the shell page' });
        await sleep(2000);
        assert.equal(fixture.reportsOf('alive').length, aliveBefore, 'no reload while the budget is spent');
        assert.equal(lines(app, /; reloading /).length, 3);
        const back = await waitUntil(() => fixture.reportsOf('alive').length > aliveBefore &&
                                            fixture.reportsOf('alive').at(-1),
                                     { timeout: pause * 1000 + 20000, what: 'home after the budget\'s minute' });
        assert.ok(Date.now() - spentAt >= (pause - 1) * 1000, 'home came back only after the pause');
        assert.equal(back.href, serviceUrl(kHome));
        assert.equal(back.alive, true, 'the page script ran again');
        await waitForLine(app, /^recovery: the crash budget allows again; reloading /, { timeout: 1000 });
      }
    }
    assert.ok(app.running(), 'the shell itself lives');
    assert.deepEqual((await x.findWindows({ name: kTitle })).length, 1);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
