// A page's downloads: into the download folder (made if missing), under a plain name that
// replaces no earlier file, with a notice over the page when each is done; the page stays.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
const kReport = 'mesa;total\n1;10,50\n2;7,20\n';

after(stopAll);

// A profile whose download folder is set and not there yet.
function profileWithDownloads() {
  const profile = makeProfile();
  fs.writeFileSync(path.join(profile.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n');
  return { ...profile, downloads: path.join(profile.HOME, 'Descargas') };
}

// The page downloads by clicking a link; `download` names a blob of its own.
const home = page({ title: 'Inicio', body: '<p id="doc">Caja abierta</p>', script: `
  window.zvDownload = (href, name) => {
    const a = document.createElement('a');
    a.href = href;
    if (name !== undefined) a.download = name;
    document.body.append(a); a.click(); a.remove();
  };
  window.zvBlob = (name) => zvDownload(URL.createObjectURL(new Blob(['blob ' + name.length])), name);
  // What the test wants done next in the page.
  setInterval(async () => {
    try { const next = await (await fetch('/e2e/next', { cache: 'no-store' })).text(); if (next) eval(next); }
    catch (e) { zvReport('error', { message: String(e) }); }
  }, 200);
  addEventListener('load', () => zvReport('ready'));` });

const attachment = (disposition) => ({
  type: 'text/csv', body: kReport, headers: { 'Content-Disposition': disposition },
});

async function start(pages) {
  const queue = [];
  const next = (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
    res.end(queue.shift() || '');
  };
  const fixture = await startFixture({ pages: { [kHome]: home, '/e2e/next': next, ...pages } });
  const profile = profileWithDownloads();
  const app = launchApp({ profile, bus: await startBus(profile) });
  const main = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000 });
  return { fixture, profile, app, main, queue };
}

// Runs a line of script in the page, and waits until the page took it.
async function evalInPage(s, script) {
  s.queue.push(script);
  await waitUntil(() => s.queue.length === 0, { timeout: 10000, what: 'the page took the script' });
}

// Window names are patterns to the X helpers.
const literally = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const files = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test('the same report twice gives two intact files, and the operator is told each time', async () => {
  const s = await start({ [`${kHome}/cierre`]: attachment('attachment; filename="cierre.csv"') });
  try {
    for (let i = 0; i < 2; ++i) {
      await x.activate(s.main);
      // The address's query must not reach the log.
      await evalInPage(s, `zvDownload('${kHome}/cierre?token=secreto${i}')`);
      const notice = i === 0 ? 'Descargado: cierre.csv, en Descargas' : 'Descargado: cierre (1).csv, en Descargas';
      await x.waitForWindow({ name: literally(notice) }, 15000);
      if (i === 0) await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/download-notice.png`);
    }
    assert.deepEqual(files(s.profile.downloads), ['cierre (1).csv', 'cierre.csv']);
    for (const f of files(s.profile.downloads))
      assert.equal(fs.readFileSync(path.join(s.profile.downloads, f), 'utf8'), kReport, f);
    // The page is as it was, and the notice took no focus from it.
    assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main]);
    assert.equal(await x.activeWindow(), s.main);
    assert.match(s.app.output(), /^download: cierre \(1\)\.csv done$/m);
    assert.doesNotMatch(s.app.output(), /secreto/);
    assert.deepEqual(s.fixture.reportsOf('loaded').length, 1, 'the page stayed');
  } finally {
    await stopAll();
    await s.fixture.close();
    s.profile.remove();
  }
});

test('hostile names give plain files inside the folder', async () => {
  const long = 'x'.repeat(300) + '.csv';
  const s = await start({
    [`${kHome}/perfil`]: attachment('attachment; filename="../../.profile"'),
    [`${kHome}/control`]: attachment("attachment; filename*=UTF-8''ci%01er%0Are%1B.csv"),
  });
  try {
    await evalInPage(s, `zvDownload('${kHome}/perfil')`);
    await waitUntil(() => files(s.profile.downloads).length === 1, { timeout: 15000, what: 'the first file' });
    await evalInPage(s, `zvDownload('${kHome}/control')`);
    await waitUntil(() => files(s.profile.downloads).length === 2, { timeout: 15000, what: 'the second file' });
    await evalInPage(s, `zvBlob('${long}')`);
    await waitUntil(() => files(s.profile.downloads).length === 3, { timeout: 15000, what: 'the third file' });
    await sleep(1000);
    const names = files(s.profile.downloads);
    console.log('saved as', JSON.stringify(names));
    for (const name of names) {
      assert.ok(!name.startsWith('.'), `${name} is hidden`);
      assert.ok(Buffer.byteLength(name) <= 120, `${name} is too long`);
      assert.doesNotMatch(name, /[\x00-\x1f\x7f/\\]/, `${JSON.stringify(name)} has a control character or folder`);
    }
    // The engine adds the type's extension to a name without one.
    assert.ok(names.some((n) => /^profile(\.csv)?$/.test(n)), `../../.profile saved as "profile": ${names}`);
    assert.ok(names.some((n) => /^x+\.csv$/.test(n)), 'the long name keeps its extension');
    assert.ok(!fs.existsSync(path.join(s.profile.HOME, '.profile')), 'nothing written outside the folder');
    assert.deepEqual(fs.readdirSync(s.profile.HOME).filter((n) => n.includes('profile')), []);
  } finally {
    await stopAll();
    await s.fixture.close();
    s.profile.remove();
  }
});
