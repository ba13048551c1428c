// When the page cannot be shown the window shows the shell's own page, in Spanish, with the
// next try counting down and a button that tries at once; the service's own "down" answers,
// answers that are not pages and links the web view cannot show never leave a dead window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, countingAppPath } from './lib/app.mjs';
import { descendants } from './lib/processes.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';

after(stopAll);

const lines = (app, pattern) => app.output().split('\n').filter((l) => pattern.test(l));
const waitForLine = (app, pattern, opts = {}) =>
  waitUntil(() => lines(app, pattern).at(-1), { what: `stderr line ${pattern}`, ...opts });
// The counting build's reports of the document it is evaluated in.
const shown = (fixture, pred) => fixture.reports.find((r) => (r.kind === 'evaluation' || r.kind === 'later') &&
                                                           r.readyState !== 'loading' && pred(r));

// Every file under the profile, to see that nothing was saved.
function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full));
    else out.push(full);
  }
  return out;
}

test('service unreachable: the shell page says so, counts down, and "Reintentar ahora" loads home at once', async () => {
  let up = false;
  const fixture = await startFixture({ pages: {
    // Cut off while "down": the service looks unreachable.
    [kHome]: (req, res) => {
      if (!up) return res.socket.destroy();
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page({ title: 'Inicio', body: '<h1>inicio</h1>' }));
    },
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile), binary: countingAppPath() });
    const win = await x.waitForWindow({ name: kTitle });
    await waitForLine(app, /^outage: .*; retrying in 10 s$/, { timeout: 30000 });
    const since = Date.now();
    // The failed retry's finished evaluation lands in the previous page (its third); the new
    // page is a document of its own, evaluated at commit and when loaded.
    const failure = await waitUntil(() => shown(fixture, (r) => r.kind === 'evaluation' && r.time > since && r.n <= 2 &&
                                                             r.title === 'No hay conexión con el servicio'),
                                    { timeout: 10000, what: 'the shell page after the second failure' });
    assert.match(failure.text, /No hay conexión con el servicio/);
    assert.match(failure.text, /Se reintentará en (10|30|9|29) s/);
    assert.equal(failure.button?.label, 'Reintentar ahora');
    assert.doesNotMatch(failure.text, /zorvendarestaurantapp|https?:/, 'no address on the page');
    // It counts down.
    const later = await waitUntil(() => fixture.reports.find((r) => r.kind === 'later' && r.doc === failure.doc),
                                  { timeout: 10000, what: 'the page a moment later' });
    const at = (r) => Number(/Se reintentará en (\d+) s/.exec(r.text)?.[1]);
    assert.ok(at(later) < at(failure), `counted down: ${at(failure)} then ${at(later)}`);

    up = true;
    const geometry = await x.geometry(win);
    const b = failure.button;
    await x.activate(win);
    const clicked = Date.now();
    const timerRetries = lines(app, /^outage: the pause is over/).length;
    execFileSync('xdotool', ['mousemove', String(Math.round(geometry.x + b.x + b.width / 2)),
                             String(Math.round(geometry.y + b.y + b.height / 2)), 'click', '1']);
    const home = await waitUntil(() => shown(fixture, (r) => r.time > clicked && r.title === 'Inicio'),
                                 { timeout: 8000, what: 'home after Reintentar ahora' });
    assert.equal(home.href, serviceUrl(kHome));
    assert.equal(lines(app, /^outage: the pause is over/).length, timerRetries, 'home came before the next timer');
    await waitForLine(app, /^outage: a new navigation started; retries of .* stop$/, { timeout: 5000 });
    assert.ok(app.running());
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('the service answering 503: its body stays, the ladder runs, the page comes back by itself', async () => {
  let status = 503;
  const fixture = await startFixture({ pages: {
    [kHome]: (req, res) => {
      res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(status === 200 ? page({ title: 'Inicio' }) : page({ title: 'mantenimiento', body: '<h1>En mantenimiento</h1>' }));
    },
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    await x.waitForWindow({ name: kTitle });
    await waitForLine(app, new RegExp(`^outage: ${serviceUrl(kHome)} answered 503; retrying in 5 s$`), { timeout: 30000 });
    await fixture.waitForReport((r) => r.kind === 'loaded' && r.title === 'mantenimiento', { timeout: 10000 });
    await waitForLine(app, /^outage: .* answered 503; retrying in 10 s$/, { timeout: 15000 });
    assert.equal(fixture.reportsOf('loaded').filter((r) => r.title === 'mantenimiento').length, 2,
                 'the service\'s own page was shown on each try');
    status = 200;
    await fixture.waitForReport((r) => r.kind === 'loaded' && r.title === 'Inicio', { timeout: 20000, what: 'home once the service answers' });
    await waitForLine(app, new RegExp(`^outage: the page loaded; retries of ${serviceUrl(kHome)} stop$`), { timeout: 5000 });
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// [what, headers of the answer]: an attachment, even of a page, and a type the engine cannot show.
const notPages = [
  ['a page sent as an attachment', { 'Content-Type': 'text/html; charset=utf-8', 'Content-Disposition': 'attachment; filename="inicio.html"' },
   'text/html, attachment'],
  ['a type the engine cannot show', { 'Content-Type': 'application/x-zv-desconocido' }, 'application/x-zv-desconocido'],
];

for (const [what, headers, detail] of notPages) {
  test(`a home answered with ${what} is never saved: the shell page, then home on the ladder`, async () => {
    let refused = true;
    const marker = 'zv-e2e-answer-body';
    const fixture = await startFixture({ pages: {
      [kHome]: (req, res) => {
        if (refused) {
          res.writeHead(200, headers);
          return res.end(marker);
        }
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end(page({ title: 'Inicio' }));
      },
    } });
    const profile = makeProfile();
    try {
      const app = launchApp({ profile, bus: await startBus(profile), binary: countingAppPath() });
      await x.waitForWindow({ name: kTitle });
      const line = await waitForLine(app, /^outage: .* answered with no page to show .*; retrying in 5 s$/, { timeout: 30000 });
      assert.equal(line, `outage: ${serviceUrl(kHome)} answered with no page to show (${detail}); retrying in 5 s`);
      await waitUntil(() => shown(fixture, (r) => r.title === 'El servicio no envió una página'),
                      { timeout: 10000, what: 'the shell page' });
      refused = false;
      await waitUntil(() => shown(fixture, (r) => r.title === 'Inicio'), { timeout: 20000, what: 'home on the ladder' });
      const saved = filesUnder(profile.HOME).filter((f) => {
        try { return fs.readFileSync(f).includes(marker); } catch { return false; }
      });
      assert.deepEqual(saved, [], 'the answer was saved');
    } finally {
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
}

test('mailto:, tel: and unknown schemes from a link or a script are refused and the page stays', async () => {
  const attempts = [
    ['link', 'mailto:caja@example.test?subject=pedido-12'],
    ['script', 'tel:+34900000000'],
    ['link', 'zv-otro-programa:abrir?token=s3cr3t'],
    ['script', 'mailto:cocina@example.test'],
  ];
  const fixture = await startFixture({ pages: {
    [kHome]: page({ title: 'Inicio', body: '<input id="pedido">', script: `
      addEventListener('load', () => setTimeout(async () => {
        const doc = Math.random().toString(36).slice(2);
        document.getElementById('pedido').value = 'sin guardar';
        for (const [how, href] of ${JSON.stringify(attempts)}) {
          if (how === 'link') { const a = document.createElement('a'); a.href = href; document.body.append(a); a.click(); }
          else location.href = href;
          await new Promise((r) => setTimeout(r, 1200));
          zvReport('still', { doc, how, value: document.getElementById('pedido').value });
        }
      }, 1000));` }),
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const win = await x.waitForWindow({ name: kTitle });
    await waitUntil(() => fixture.reportsOf('still').length === attempts.length,
                    { timeout: 30000, what: 'the page after every attempt' });
    const still = fixture.reportsOf('still');
    assert.equal(new Set(still.map((r) => r.doc)).size, 1, 'one document throughout');
    assert.ok(still.every((r) => r.value === 'sin guardar' && r.href === serviceUrl(kHome)));
    assert.equal(fixture.reportsOf('loaded').length, 1, 'the page was not replaced');
    const refused = lines(app, /^navigation: refused/);
    assert.deepEqual(refused, ['mailto', 'tel', 'zv-otro-programa', 'mailto'].map(
      (s) => `navigation: refused an address of scheme ${s}, which the web view cannot show`));
    assert.doesNotMatch(app.output(), /caja@|cocina@|s3cr3t|34900000000/);
    assert.deepEqual(await x.findWindows({ name: kTitle }), [win]);
    assert.deepEqual(descendants(app.pid, 'xdg-open'), [], 'nothing outside the shell was started');
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
