// Runs the shell against the demo inside the private namespace (started by scripts/run).
// With a display of the user's: until the window is closed. Without: on a virtual display,
// a screenshot once the home page is on screen, a second one with the quick-menu bar shown
// by the Alt key, then the end.
import path from 'node:path';
import fs from 'node:fs';
import { startFixture } from '../lib/fixture.mjs';
import { startBus, launchApp, stopAll, kIdentifier } from '../lib/app.mjs';
import * as x from '../lib/x11.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { demoPages } from './pages.mjs';

const outDir = process.env.ZV_RUN_DIR;
const home = path.join(outDir, 'home');
const profile = {
  HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_CONFIG_HOME: path.join(home, '.config'), XDG_RUNTIME_DIR: path.join(outDir, 'runtime'),
};
for (const d of Object.values(profile)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
fs.chmodSync(profile.XDG_RUNTIME_DIR, 0o700);

const fixture = await startFixture({ pages: demoPages });
let status = 0;
const end = async () => { await stopAll(); await fixture.close(); };
process.on('SIGINT', () => { end().then(() => process.exit(130)); });
process.on('SIGTERM', () => { end().then(() => process.exit(143)); });

try {
  const bus = await startBus(profile);
  const app = launchApp({ profile, bus, env: process.env.ZV_RUN_XAUTHORITY ? { XAUTHORITY: process.env.ZV_RUN_XAUTHORITY } : {} });
  console.log(`scripts/run: shell started (pid ${app.pid}); its data: ${path.join(profile.XDG_DATA_HOME, kIdentifier)}`);
  if (process.env.ZV_RUN_HEADLESS) {
    const win = await x.waitForWindow({ name: 'Zorvenda Restaurant' }, 30000);
    await fixture.waitForReport((r) => r.kind === 'loaded', { timeout: 30000, what: 'demo home page' });
    const shot = path.join(outDir, 'demo-window.png');
    // Wait for the first paint of the page's header colour, under where the bar shows, so
    // the bar's opening flash is over too.
    const header = [0x1f, 0x5f, 0x8b];
    const probes = [[600, 40], [640, 40], [680, 40]];
    const colours = async (file) => Promise.all(probes.map(([px, py]) => x.pixel(file, px, py)));
    await waitUntil(async () => {
      await x.screenshot(shot);
      return (await colours(shot)).every(([r, g, b]) => r === header[0] && g === header[1] && b === header[2]);
    }, { timeout: 30000, interval: 300, what: 'the demo page on screen' });
    console.log(`scripts/run: screenshot of the window: ${shot}`);

    // Alt toggles the bar: wait until its dark background covers the header at the top centre.
    const menuShot = path.join(outDir, 'demo-quick-menu.png');
    await x.activate(win);
    await x.key('alt');
    await waitUntil(async () => {
      await x.screenshot(menuShot);
      return (await colours(menuShot)).some(([r, g, b]) => r < 60 && g < 60 && b < 60);
    }, { timeout: 10000, interval: 200, what: 'the quick-menu bar on screen' });
    console.log(`scripts/run: screenshot with the quick-menu bar (Alt): ${menuShot}`);
    console.log(`scripts/run: window ${win} showed the demo home page and its quick-menu bar`);
  } else {
    const { code, signal } = await app.exited;
    console.log(`scripts/run: shell ended (${signal || `status ${code}`})`);
    if (code) status = code;
    const problems = app.output().split('\n').filter((l) => /error|fail/i.test(l)).slice(0, 10);
    if (problems.length) console.log(problems.join('\n'));
  }
} catch (e) {
  console.error(`scripts/run: ${e.message}`);
  status = 1;
} finally {
  await end();
}
process.exit(status);
