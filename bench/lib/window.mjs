// One launch of a window contender inside the bench namespace: exec until the home page tells
// the fixture it has loaded (cold start), the PSS of the whole process tree 5 s after that
// (memory), and for the shell a second launch against the running one, then the cost of a
// refused page call in the real window.
import { makeProfile, startBus, launchApp } from '../../tests/e2e/lib/app.mjs';
import { sleep, waitUntil } from '../../tests/e2e/lib/wait.mjs';
import { treeMemory, killLeftovers } from './proc.mjs';

export const kMemoryDelayMs = Number(process.env.ZV_BENCH_MEMORY_DELAY_MS || 5000);

// Runs in the page once it has loaded: reports the navigation timing, then, only where the
// shell's global object exists, waits for the bench's go-ahead (held by the fixture until memory has been read), then
// times batches of refused calls; each call is awaited before the next one starts.
export const kRefusedCallScript = `
addEventListener('load', () => setTimeout(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  zvReport('timing', { origin: performance.timeOrigin, nav: nav ? nav.toJSON() : null });
}, 0));
addEventListener('load', async () => {
  const api = window.__ZV_SHELL__;
  const invoke = api && api.core && api.core.invoke;
  zvReport('api', { present: typeof invoke === 'function' });
  if (typeof invoke !== 'function') return;
  await fetch('/bench/go', { cache: 'no-store' }).then((r) => r.text());
  const cmd = 'plugin:window|is_maximized';
  let message = null, resolved = 0;
  const once = () => api.core.invoke(cmd, {}).then(() => { resolved++; },
    (e) => { message = String(e && e.message !== undefined ? e.message : e); });
  for (let i = 0; i < 20; i++) await once();
  const perCall = [], single = [];
  for (let b = 0; b < 10; b++) {
    const t0 = performance.now();
    for (let i = 0; i < 50; i++) {
      const s = performance.now();
      await once();
      single.push(performance.now() - s);
    }
    perCall.push((performance.now() - t0) / 50);
  }
  zvReport('refused', { message, resolved, perCallMs: perCall, singleMs: single.slice(0, 50) });
});
`;

// contender: { name, binary, args(url, profile), env, shell }
export async function measureLaunch(fixture, contender, homeUrl) {
  const profile = makeProfile();
  const bus = await startBus(profile);
  const result = { contender: contender.key };
  const seen = new Map();
  const remember = (tree) => { for (const p of tree.processes) seen.set(p.pid, p); };
  const reportsBefore = fixture.reports.length;
  const newReport = (kind) => fixture.reports.slice(reportsBefore).find((r) => r.kind === kind);
  let app;
  try {
    const start = Date.now();
    app = launchApp({ profile, bus, binary: contender.binary, args: contender.args(homeUrl, profile),
                      env: contender.env });
    const loaded = await waitUntil(() => newReport('loaded'), { what: `${contender.key} home page loaded`,
                                                                timeout: 30000, interval: 20 });
    result.coldStartS = (loaded.time - start) / 1000;
    // The engine's own view of the load, on the same clock as the launch: how long until the
    // navigation started, until the response was in, and until the load event had run.
    const timing = await waitUntil(() => newReport('timing'), { what: 'navigation timing', timeout: 5000,
                                                                interval: 20 }).catch(() => null);
    if (timing && timing.nav) {
      const at = (ms) => (timing.origin + ms - start) / 1000;
      result.phases = { navigationStartS: at(0), responseEndS: at(timing.nav.responseEnd),
                        domContentLoadedS: at(timing.nav.domContentLoadedEventEnd),
                        loadEventS: at(timing.nav.loadEventEnd) };
    }
    // The same start to the page's own load event. The report above is a POST: from WebKit it
    // arrives 13-22 ms after the load event, from Chromium within 4 ms (a GET: 1 ms from both).
    if (result.phases) result.loadEventS = result.phases.loadEventS;

    await sleep(Math.max(0, loaded.time + kMemoryDelayMs - Date.now()));
    const memory = treeMemory(app.pid);
    remember(memory);
    result.memoryDelayMs = kMemoryDelayMs;
    result.pssMiB = memory.pssKiB / 1024;
    result.ussMiB = memory.ussKiB / 1024;
    result.processes = memory.processes.length;
    result.softwareGl = memory.softwareGl;
    result.tree = memory.processes.map((p) => ({ name: p.name, pssMiB: +(p.pssKiB / 1024).toFixed(1),
                                                  ussMiB: +(p.ussKiB / 1024).toFixed(1),
                                                  softwareGl: p.softwareGl }));

    if (contender.shell) {
      const t0 = performance.now();
      const second = launchApp({ profile, bus, binary: contender.binary,
                                 args: contender.args(homeUrl, profile), env: contender.env });
      const exit = await Promise.race([second.exited, sleep(15000).then(() => null)]);
      if (!exit) {
        await second.stop();
        result.secondLaunchError = 'second launch still running after 15 s';
      } else if (exit.code !== 0) {
        result.secondLaunchError = `second launch ended with ${JSON.stringify(exit)}`;
      } else {
        result.secondLaunchS = (performance.now() - t0) / 1000;
      }

      const api = await waitUntil(() => newReport('api'), { what: 'global object report', timeout: 5000,
                                                            interval: 20 }).catch(() => null);
      result.shellObject = api ? api.present : null;
      if (api && api.present) {
        fixture.releaseGo();
        const refused = await waitUntil(() => newReport('refused'), { what: 'refused-call timings',
                                                                      timeout: 20000, interval: 50 })
          .catch((e) => ({ error: e.message }));
        result.refused = refused;
      }
    }
    remember(treeMemory(app.pid));
  } catch (e) {
    result.error = e.message;
    if (app) result.output = app.output().slice(-4000);
  } finally {
    if (app) await app.stop();
    await bus.stop();
    killLeftovers([...seen.values()]);
    profile.remove();
    await sleep(300);
  }
  return result;
}

// The contenders as they are launched. The floor runs twice, with the web process sandbox off
// (its default) and on (as the shell runs it). Chromium gets a fresh profile of its own; as
// root it needs --no-sandbox, and it does not trust the namespace's CA bundle (it reads NSS).
export function contenders({ app, floor, modes }) {
  const list = [];
  for (const mode of modes) {
    const env = mode === 'off' ? { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } : {};
    list.push({ key: `floor/${mode}`, name: 'floor', mode, binary: floor, args: (url) => [url], env });
    list.push({ key: `floor-sandbox/${mode}`, name: 'floor', mode, sandbox: true, binary: floor,
                args: (url) => ['--sandbox', url], env });
    list.push({ key: `ours/${mode}`, name: 'ours', mode, sandbox: true, binary: app, args: () => [], env,
                shell: true });
  }
  list.push({
    key: 'chromium', name: 'chromium', mode: 'own', binary: '/usr/bin/chromium', env: {},
    args: (url, profile) => [`--app=${url}`, `--user-data-dir=${profile.HOME}/chromium-profile`,
                             '--no-sandbox', '--ignore-certificate-errors', '--no-first-run',
                             '--password-store=basic'],
  });
  return list;
}

// The floor of the second launch: a program with GIO alone doing the same hand-over. Its first
// instance is started on a bus of its own and left running; each sample is one later launch,
// exec to exit 0.
export async function measureHandOver(binary, { samples = 5, identifier } = {}) {
  const profile = makeProfile();
  const bus = await startBus(profile);
  const result = { contender: 'handover', samplesS: [] };
  let first;
  try {
    first = launchApp({ profile, bus, binary, args: [identifier] });
    await waitUntil(() => first.output().includes('ready'), { what: 'hand-over floor ready', timeout: 5000,
                                                              interval: 10 });
    for (let i = 0; i < samples; i++) {
      const t0 = performance.now();
      const second = launchApp({ profile, bus, binary, args: [identifier, '--x', 'a b'] });
      const exit = await Promise.race([second.exited, sleep(15000).then(() => null)]);
      if (!exit || exit.code !== 0) {
        if (!exit) await second.stop();
        throw new Error(`hand-over floor: second launch ${exit ? `ended with ${JSON.stringify(exit)}` : 'hung'}`);
      }
      result.samplesS.push((performance.now() - t0) / 1000);
      await sleep(50);
    }
    const handed = first.output().split('\n').filter((l) => l.startsWith('second launch:')).length;
    if (handed !== samples) throw new Error(`hand-over floor: ${handed} of ${samples} launches reached the first`);
  } catch (e) {
    result.error = e.message;
  } finally {
    if (first) await first.stop();
    await bus.stop();
    profile.remove();
  }
  return result;
}
