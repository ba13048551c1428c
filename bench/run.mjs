// The benchmark run, inside the namespace that tests/e2e/lib/namespace.sh sets up: every
// window contender on the same fixture home page, iterations interleaved (the order rotates
// each round), the hand-over floor, then the page-script samples in Chromium and in the real
// window; after the rounds, one working day in one window. The local-content and size figures come from
// scripts/bench. Prints one table and writes the same as JSON.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startFixture, page, serviceUrl } from '../tests/e2e/lib/fixture.mjs';
import { stopAll, kIdentifier } from '../tests/e2e/lib/app.mjs';
import { demoPages } from '../tests/e2e/demo/pages.mjs';
import { measureLaunch, measureHandOver, contenders, kRefusedCallScript } from './lib/window.mjs';
import { loadHarness, measurePageScript } from './lib/page_script.mjs';
import { measureWebKitPageScript } from './lib/webkit_page_script.mjs';
import { measureDay, dayPlan } from './lib/day.mjs';
import { buildTable } from './lib/table.mjs';

const env = process.env;
const iterations = Number(env.ZV_BENCH_ITERATIONS || 5);
// The shell draws without compositing whatever the environment says, so the floor runs in
// that mode too. ZV_BENCH_MODES=on,off still compares the floor in both modes; "ours" is then
// the same program in both rows.
const modes = (env.ZV_BENCH_MODES || 'off').split(',');
const outDir = env.ZV_BENCH_OUT;
const log = (...args) => console.error('bench:', ...args);

const home = page({
  title: 'Inicio',
  style: 'body{font:16px sans-serif;background:#f4f1ea;color:#222}',
  body: '<h1>Zorvenda</h1><p>Mesas, pedidos y caja.</p>',
  script: kRefusedCallScript,
});

const held = [];
let go = false;
// The home page is the launch page unless a case puts its own there for a while.
let homeOverride = null;
const fixture = await startFixture({
  pages: {
    ...demoPages,
    '/zorvendarestaurantapp': (req, res) => {
      // An outage of the service: the connection is cut, as for an unreachable host.
      if (fixture.outage) return req.socket.destroy();
      const answer = typeof homeOverride === 'string' ? { body: homeOverride } : homeOverride || { body: home };
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store',
                           ...(answer.headers || {}) });
      res.end(answer.body);
    },
    '/bench/go': (req, res) => {
      if (go) return res.end('go');
      held.push(res);
    },
    '/bench/day-next': (req, res, url) => {
      if (fixture.dayNext) return fixture.dayNext(req, res, url);
      res.end(JSON.stringify({ act: 'stop' }));
    },
  },
});
// html text, or { body, headers }.
fixture.setHome = (answer) => { homeOverride = answer; };
fixture.releaseGo = () => {
  go = true;
  for (const res of held.splice(0)) res.end('go');
};
const smoke = env.ZV_BENCH_SMOKE === '1';
// The groups to run (scripts/bench --only); every one when unset.
const only = new Set((env.ZV_BENCH_ONLY || 'launch,handover,page-script,day').split(','));
// recovery: instead of the day, a short one with the recovery cases alone (three kills, one
// outage, four navigations of each kind), for working on those rows.
const onlyRecovery = only.has('recovery') && !only.has('day');

const homeUrl = serviceUrl('/zorvendarestaurantapp');
const list = contenders({ app: env.ZV_BENCH_APP, floor: env.ZV_BENCH_FLOOR, modes });
const launches = [];
const handOver = [];
const pageScript = [];
const webkitPageScript = [];
let day = null;
let lateReports = null;
const harness = await loadHarness(env.ZV_BENCH_BUILD);

try {
  for (let round = 0; round < iterations; round++) {
    const order = list.map((_, i) => list[(i + round) % list.length]);
    for (const contender of only.has('launch') ? order : []) {
      go = false;
      let result = await measureLaunch(fixture, contender, homeUrl);
      // One more try for a launch that never loaded, so a single stray failure does not leave
      // a short run without a figure; the failure stays in the JSON.
      if (result.error) {
        log(`${contender.key} failed (${result.error}); trying once more`);
        launches.push({ ...result, round, retried: true });
        go = false;
        result = await measureLaunch(fixture, contender, homeUrl);
      }
      result.round = round;
      launches.push(result);
      log(`round ${round + 1}/${iterations} ${contender.key}:`,
          result.error ? `error: ${result.error}`
                       : `${result.coldStartS.toFixed(3)} s, ${result.pssMiB.toFixed(0)} MiB` +
                         ` in ${result.processes} processes` +
                         (result.secondLaunchS ? `, second launch ${result.secondLaunchS.toFixed(3)} s` : ''));
    }
    if (only.has('handover')) {
      const floor = await measureHandOver(env.ZV_BENCH_HANDOVER, { samples: 3, identifier: kIdentifier });
      floor.round = round;
      handOver.push(floor);
      log(`round ${round + 1}/${iterations} hand-over floor:`,
          floor.error ? `error: ${floor.error}` : floor.samplesS.map((v) => `${v.toFixed(3)} s`).join(', '));
    }
    if (!only.has('page-script')) continue;
    const sample = await measurePageScript(harness).catch((e) => ({ error: e.message }));
    pageScript.push(sample);
    log(`round ${round + 1}/${iterations} page script (chromium):`,
        sample.error ? `error: ${sample.error}` : `${sample.perLoadMs.toFixed(2)} ms per load`);
    const inWindow = await measureWebKitPageScript(fixture, { app: env.ZV_BENCH_APP, preload: env.ZV_BENCH_PRELOAD,
                                                              loads: smoke ? 3 : 10 });
    inWindow.round = round;
    webkitPageScript.push(inWindow);
    const perLoad = inWindow.loads.map((l) => l.perLoadMs).filter(Number.isFinite);
    log(`round ${round + 1}/${iterations} page script (real window):`,
        inWindow.error ? `error: ${inWindow.error}` : perLoad.map((v) => v.toFixed(2)).join(', ') + ' ms per load');
  }
  // A day: at least 10,000 home-page loads, the smoke run a short one with every event in it.
  const plan = onlyRecovery
    ? dayPlan({ loads: 1000, every: 200, clearEvery: 0, killEvery: 250, outageAt: 900, outagePause: 5 })
    : smoke
    ? dayPlan({ loads: 300, every: 100, clearEvery: 200, killEvery: 150, outageAt: 250, outagePause: 5 })
    : dayPlan({ loads: 10000, every: 1000, clearEvery: 2000, killEvery: 2500, outageAt: 8500, outagePause: 30 });
  day = only.has('day') || onlyRecovery ? await measureDay(fixture, { app: env.ZV_BENCH_APP, plan, deadlineMs: smoke ? 120000 : 2400000 })
                        : null;
  if (day) log('day:', day.error ? `error: ${day.error}`
                        : `${day.lastStep} home-page loads in ${day.seconds.toFixed(0)} s` +
                          (day.timedOut ? ' (out of time)' : ''));
  // The same pages with their load reports (fetch with keepalive) answered late, so each is
  // still waiting when its page is left: what the network process keeps of them.
  const delayMs = 300;
  fixture.setReportDelay(delayMs);
  try {
    const latePlan = smoke ? dayPlan({ loads: 100, every: 50, clearEvery: 0, killEvery: Infinity, outageAt: -1 })
      : dayPlan({ loads: 1000, every: 250, clearEvery: 0, killEvery: Infinity, outageAt: -1 });
    lateReports = { delayMs, ...await measureDay(fixture, { app: env.ZV_BENCH_APP, plan: latePlan,
                                                            deadlineMs: smoke ? 60000 : 300000 }) };
  } finally {
    fixture.setReportDelay(0);
  }
  log('day, reports answered late:', lateReports.error ? `error: ${lateReports.error}`
                                                      : `${lateReports.lastStep} loads in ${lateReports.seconds.toFixed(0)} s`);
} finally {
  await stopAll();
  await fixture.close();
}

// Google Benchmark's repetitions of each local-content case, by path (its label), in µs.
const localContent = {};
const googleFile = path.join(outDir, 'local_content.json');
const google = fs.existsSync(googleFile) ? JSON.parse(fs.readFileSync(googleFile, 'utf8')) : { benchmarks: [] };
for (const b of google.benchmarks.filter((x) => x.run_type === 'iteration')) {
  const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
  const [where, part] = b.label.split('|');
  ((localContent[where] ||= {})[part] ||= []).push(b.real_time * scale);
}
const size = (name) => (env[name] ? Number(env[name]) : null);
const sizes = { linuxStripped: size('ZV_BENCH_SIZE_LINUX_STRIPPED'), linuxBuilt: size('ZV_BENCH_SIZE_LINUX'),
                launcherStripped: size('ZV_BENCH_SIZE_LAUNCHER_STRIPPED'),
                windows: size('ZV_BENCH_SIZE_WINDOWS'), windowsStripped: size('ZV_BENCH_SIZE_WINDOWS_STRIPPED') };
const extra = { localContent, sizes, machineLoad: os.loadavg() };
const { text, rows, problems } = buildTable({ launches, handOver, pageScript, webkitPageScript, day, lateReports, modes,
                                              ...extra });
// Facts about this run that change what the figures mean.
const notes = [`load average at the end: ${os.loadavg().map((v) => v.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`];
for (const [who, prefix] of [['ours', 'ours/'], ['the floor with the sandbox on', 'floor-sandbox/'],
                             ['the floor with the sandbox off', 'floor/']]) {
  const trees = launches.filter((r) => r.contender.startsWith(prefix) && r.tree);
  const sandboxed = trees.filter((r) => r.tree.some((p) => p.name === 'bwrap')).length;
  notes.push(`${who} ran its web process under bubblewrap in ${sandboxed} of ${trees.length} launches`);
}
// WebKit treats a machine with this file as a Flatpak and then starts no bubblewrap sandbox.
if (fs.existsSync('/.flatpak-info')) notes.push('/.flatpak-info exists on this machine: WebKit skips its own sandbox');
const report = {
  when: new Date().toISOString(),
  machine: { cpus: os.cpus().length, model: os.cpus()[0]?.model, kernel: os.release(),
             memoryGiB: Math.round(os.totalmem() / 2 ** 30) },
  iterations, modes, rows, problems, notes,
  raw: { launches, handOver, pageScript, webkitPageScript, day, lateReports, ...extra },
};
fs.writeFileSync(path.join(outDir, 'results.json'), JSON.stringify(report, null, 2));
const printed = `${text}${notes.map((n) => `note: ${n}`).join('\n')}\n`;
fs.writeFileSync(path.join(outDir, 'results.txt'), printed);
process.stdout.write(printed);
if (problems.length) {
  log(`${problems.length} case(s) produced no figure:\n  ${problems.join('\n  ')}`);
  process.exitCode = 1;
}
