// The log file: what the shell writes to its error stream also lands, stamped in UTC with a
// level, in $XDG_STATE_HOME/<identifier>/shell.log, after one line that says what ran; the
// addresses in it carry no query or fragment. GLib's own messages of the shell's process are in
// it too, those of the engine's processes are not.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, kIdentifier } from './lib/app.mjs';
import { descendants } from './lib/processes.mjs';
import { waitUntil } from './lib/wait.mjs';

after(stopAll);

const kHome = '/zorvendarestaurantapp';
const kEntry = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (INFO|WARNING|ERROR|FATAL) (.*)$/;
const kCut = '/cortada?sesion=secreta-123#fragmento-456';

const stderrLines = (app) => app.output().split('\n');

test('a renderer kill and an outage retry are in the log file with their times, after the start line, with no query', async () => {
  let homeLoads = 0;
  const fixture = await startFixture({ pages: {
    // The second home page (the reload after the kill) goes on to an address that is cut off.
    [kHome]: (req, res) => {
      homeLoads += 1;
      const script = homeLoads === 2
        ? `addEventListener('load', () => setTimeout(() => location.assign(${JSON.stringify(kCut)}), 500));`
        : '';
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(page({ title: 'Inicio', script }));
    },
    '/cortada': (req, res) => res.socket.destroy(),
  } });
  const profile = makeProfile();
  const state = path.join(profile.HOME, 'state');
  const started = Date.now();
  try {
    const app = launchApp({ profile, bus: await startBus(profile), env: { XDG_STATE_HOME: state } });
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000, what: 'first home page' });
    const renderers = await waitUntil(() => {
      const found = descendants(app.pid, 'WebKitWebProces');
      return found.length ? found : null;
    }, { what: 'web content process' });
    for (const pid of renderers) process.kill(pid, 'SIGKILL');
    await waitUntil(() => stderrLines(app).some((l) => l.startsWith(`outage: ${serviceUrl('/cortada')} could not be reached `)),
                    { timeout: 30000, what: 'the retry of the cut-off address' });
    await stopAll();

    const file = path.join(state, kIdentifier, 'shell.log');
    assert.equal(fs.statSync(file).mode & 0o777, 0o600, 'the file is the user\'s alone');
    const text = fs.readFileSync(file, 'utf8');
    const entries = text.trimEnd().split('\n').map((line) => {
      const m = kEntry.exec(line);
      assert.ok(m, `not a log entry: ${line}`);
      const at = Date.parse(m[1]);
      assert.ok(at >= started - 1000 && at <= Date.now() + 1000, `${m[1]} is not this run's time in UTC`);
      return { level: m[2], text: m[3] };
    });

    assert.match(entries[0].text,
                 /^start: Zorvenda Restaurant 2\.9\.0; platform Linux \(.+\); engine WebKitGTK \d+\.\d+\.\d+$/);
    assert.equal(entries.filter((e) => e.text.startsWith('start: ')).length, 1);
    const logged = entries.map((e) => e.text);
    const crash = logged.findIndex((t) => t === `recovery: web content process crashed; reloading ${serviceUrl(kHome)}`);
    const retry = logged.findIndex((t) => t.startsWith(`outage: ${serviceUrl('/cortada')} could not be reached (`) &&
                                          t.endsWith('; retrying in 5 s'));
    assert.ok(crash > 0 && retry > crash, `events in order:\n${text}`);
    // The error stream's lines, in the same order.
    const ours = stderrLines(app).filter((l) => /^(recovery|outage): /.test(l));
    assert.deepEqual(logged.filter((t) => ours.includes(t)), ours);

    assert.doesNotMatch(text, /secreta|fragmento|sesion/, 'no query or fragment in the log');
    assert.ok(fixture.requests.some((r) => r.path === '/cortada' && r.search === '?sesion=secreta-123'),
              'the shell did ask for the address with its query');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('GLib messages of the shell\'s own process are in the file, those of the web process are not', async () => {
  const profile = makeProfile();
  const state = path.join(profile.HOME, 'state');
  try {
    // Debug messages on: GIO tells which modules it picked, in every process that uses it.
    const app = launchApp({ profile, bus: await startBus(profile),
                            env: { XDG_STATE_HOME: state, G_MESSAGES_DEBUG: 'all' } });
    await waitUntil(() => stderrLines(app).some((l) => l.startsWith('outage: ') && l.includes('; retrying in ')),
                    { timeout: 20000, what: 'the first retry (the service is down)' });
    await stopAll();

    const glib = /^\(([^:]+):(\d+)\): ([\w-]+)-DEBUG: [\d:.]+: (.*)$/;
    const ours = new Set();
    const theirs = new Set();
    for (const line of stderrLines(app)) {
      const m = glib.exec(line);
      if (!m) continue;
      (Number(m[2]) === app.pid ? ours : theirs).add(`INFO ${m[3]}: ${m[4]}`);
    }
    assert.ok(ours.size > 0, 'the shell printed GLib debug messages');
    const logged = fs.readFileSync(path.join(state, kIdentifier, 'shell.log'), 'utf8')
      .trimEnd().split('\n').map((l) => l.slice(25));
    for (const entry of ours) assert.ok(logged.includes(entry), `not in the file: ${entry}`);
    for (const entry of theirs) {
      if (!ours.has(entry)) assert.ok(!logged.includes(entry), `another process's message in the file: ${entry}`);
    }
  } finally {
    await stopAll();
    profile.remove();
  }
});
