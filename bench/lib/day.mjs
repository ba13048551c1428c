// A working day in one window: the shell on the demo pages, loading the home page again and
// again in the real window (in-app route changes, then one of four ways away: a plain load, a
// load with a query, the user-switching page and the public site, both sent back home by the
// page script), with the operator's "Borrar caché…" now and then, the web process killed now
// and then, and one outage of the service that ends with the network coming back.
//
// The bench keeps the count: every home-page load asks /bench/day-next what to do, and the
// answer is held while the bench reads the processes, kills the web process or cuts the
// service. All times are taken on the bench's own clock, from the moment it acts to the
// moment the next home page asks, with the page script's bar in it. The shell's log line for
// each recovery (stamped to the millisecond on the same clock) splits it in two: the time
// until the shell acted, and from its action to the page.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { makeProfile, startBus, launchApp, kIdentifier } from '../../tests/e2e/lib/app.mjs';
import { sleep, waitUntil } from '../../tests/e2e/lib/wait.mjs';
import { demoPages } from '../../tests/e2e/demo/pages.mjs';
import { processTree, treeMemory, killLeftovers } from './proc.mjs';

// After each load of the home page: wait for the page script's bar (the proof it ran), keep
// a little of the page's own data, ask the bench what next, and do it. The operator answers
// the clearing's alert at once.
const kDriver = `<script>
window.alert = () => {};
addEventListener('load', () => setTimeout(async () => {
  const t0 = performance.now();
  while (!document.getElementById('zv-alt-bar') && performance.now() - t0 < 3000)
    await new Promise((r) => setTimeout(r, 5));
  const bar = !!document.getElementById('zv-alt-bar');
  try { localStorage.setItem('zvDia' + (history.length % 20), 'x'.repeat(512)); } catch (_) {}
  const act = await fetch('/bench/day-next?bar=' + (bar ? 1 : 0), { cache: 'no-store' })
    .then((r) => r.json()).catch(() => ({ act: 'go', step: 0 }));
  const home = '/zorvendarestaurantapp';
  if (act.act === 'stop') return;
  if (act.act === 'cold') { location.href = home + '?frio=' + act.step; return; }
  if (act.act === 'clear') {
    document.querySelector('#zv-alt-bar button[data-act="borrar_cache"]').click();
    return;
  }
  if (act.step % 50 === 0) {
    await new Promise((done) => {
      try {
        const open = indexedDB.open('zv-dia', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('pedidos');
        open.onsuccess = () => {
          const tx = open.result.transaction('pedidos', 'readwrite');
          tx.objectStore('pedidos').put({ step: act.step, lines: 'x'.repeat(2048) }, act.step % 10);
          tx.oncomplete = tx.onerror = () => { open.result.close(); done(); };
        };
        open.onerror = () => done();
      } catch (_) { done(); }
    });
  }
  document.querySelectorAll('a[data-route]').forEach((a) => a.click());
  switch (act.step % 4) {
    case 0: location.href = home + '?turno=' + act.step; break;
    case 1: location.href = '/cambiarusuario'; break;
    case 2: location.href = home; break;
    default: location.href = '/'; break;
  }
}, 0));
</script>`;

export const dayHome = () => demoPages['/zorvendarestaurantapp'].replace('</head>', `${kDriver}</head>`);

// The day's plan: which home-page loads are read, cleared after, killed after, and where the
// outage starts. `outagePause` is the pause of the retry ladder (in seconds, as the log says
// it) at which the network comes back.
export function dayPlan({ loads, every, clearEvery, killEvery, outageAt, outagePause }) {
  const marks = [];
  for (let s = every; s <= loads; s += every) marks.push(s);
  if (!marks.includes(loads)) marks.push(loads);
  return { loads, every, marks, clearEvery, killEvery, outageAt, outagePause };
}

function readOr(file, fallback) {
  try { return fs.readFileSync(file, 'utf8'); } catch { return fallback; }
}

function status(pid) {
  const text = readOr(`/proc/${pid}/status`, '');
  const field = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [])[1] || 0);
  return { rssKiB: field('VmRSS'), anonKiB: field('RssAnon'), fileKiB: field('RssFile'),
           shmemKiB: field('RssShmem'), threads: field('Threads') };
}

// The shared memory segments the process has attached: in the shell, the pool through which
// the toolkit's drawing library hands the window's pictures to the X server. A fixed size;
// its pages count in the RSS once touched.
function sysvShared(pid) {
  let sizeKiB = 0, rssKiB = 0, inSegment = false;
  for (const line of readOr(`/proc/${pid}/smaps`, '').split('\n')) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) inSegment = /\/SYSV[0-9a-f]+/.test(line);
    else if (inSegment && line.startsWith('Size:')) sizeKiB += Number(line.match(/\d+/)[0]);
    else if (inSegment && line.startsWith('Rss:')) rssKiB += Number(line.match(/\d+/)[0]);
  }
  return { sizeKiB, rssKiB };
}

const isWebProcess = (pid) => readOr(`/proc/${pid}/comm`, '').startsWith('WebKitWebProces');

// Children of the tree that have ended but were not waited for.
function defunct(tree) {
  return tree.filter((pid) => {
    const stat = readOr(`/proc/${pid}/stat`, '');
    return stat && stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  });
}

export function sample(pid, step) {
  const shell = status(pid);
  const tree = processTree(pid);
  const memory = treeMemory(pid);
  const web = memory.processes.filter((p) => isWebProcess(p.pid))
    .map((p) => ({ pid: p.pid, pssKiB: p.pssKiB, ...status(p.pid) }));
  return { step, time: Date.now(), shellRssKiB: shell.rssKiB, shellAnonKiB: shell.anonKiB,
           shellFileKiB: shell.fileKiB, shellShmemKiB: shell.shmemKiB, xShm: sysvShared(pid),
           threads: shell.threads, fds: fs.readdirSync(`/proc/${pid}/fd`).length, fdKinds: fdKinds(pid),
           defunct: defunct(tree).length,
           defunctNames: defunct(tree).map((p) => readOr(`/proc/${p}/comm`, '?').trim()),
           // PSS in KiB by process name, so a growth of the tree can be placed.
           byName: memory.processes.reduce((all, p) => ({ ...all, [p.name]: (all[p.name] || 0) + p.pssKiB }), {}),
           // Anonymous memory by name too: PSS moves with what else on the machine maps the same libraries.
           anonByName: memory.processes.reduce((all, p) => ({ ...all, [p.name]: (all[p.name] || 0) + p.anonKiB }), {}),
           treePssKiB: memory.pssKiB, processes: tree.length, web };
}

// The sockets of the process's network namespace by inode: netlink, unix, tcp or udp.
function socketFamilies(pid) {
  const families = new Map();
  for (const [file, family, column] of [['netlink', 'netlink', 9], ['unix', 'unix', 6], ['tcp', 'tcp', 9],
                                          ['tcp6', 'tcp', 9], ['udp', 'udp', 9], ['udp6', 'udp', 9]]) {
    for (const line of readOr(`/proc/${pid}/net/${file}`, '').split('\n').slice(1)) {
      const inode = line.trim().split(/\s+/)[column];
      if (inode) families.set(inode, family);
    }
  }
  return families;
}

// The shell's descriptors by what they are (socket (netlink), pipe, anon_inode:[eventfd], a
// file's folder).
function fdKinds(pid) {
  const kinds = {};
  const families = socketFamilies(pid);
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    let target;
    try { target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`); } catch { continue; }
    const socket = target.match(/^socket:\[(\d+)\]$/);
    const kind = socket ? `socket (${families.get(socket[1]) || 'other'})`
      : target.startsWith('/') ? target.replace(/\/[^/]*$/, '/') : target.replace(/:\[?\d+\]?$/, '');
    kinds[kind] = (kinds[kind] || 0) + 1;
  }
  return kinds;
}

const webProcesses = (pid) => processTree(pid).filter(isWebProcess);

// The log file's lines matching `pattern`, with their time in ms since the epoch.
export function stampedLines(file, pattern) {
  return readOr(file, '').split('\n').map((line) => {
    const at = line.match(/^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) \S+ (.*)$/);
    return at && pattern.test(at[2]) ? { time: Date.parse(at[1]), text: at[2] } : null;
  }).filter(Boolean);
}

export async function measureDay(fixture, { app, plan, deadlineMs, settleMs = 500, firstReadS = 10 }) {
  const profile = makeProfile();
  const bus = await startBus(profile);
  const result = { plan, samples: [], warm: [], cold: [], killed: [], network: null, clears: 0, deadlineMs };
  const logFile = path.join(profile.HOME, '.local/state', kIdentifier, 'shell.log');
  // The first line of the shell's log matching `pattern` stamped at `since` or later.
  const acted = (pattern, since) => stampedLines(logFile, pattern).find((l) => l.time >= since)?.time;
  // The next home page's request, held until the bench answers it.
  let waiting = null;
  let step = 0;
  let stopping = false;
  const arrivals = [];
  fixture.dayNext = (req, res, url) => {
    step += 1;
    const at = { step, time: Date.now(), bar: url.searchParams.get('bar') === '1', res };
    result.lastStep = step;
    if (!at.bar) result.noBar = (result.noBar || 0) + 1;
    arrivals.push(at);
    if (stopping || step >= plan.loads + 1) return res.end(JSON.stringify({ act: 'stop', step }));
    waiting = at;
  };
  const answer = (at, act, headers = {}) => {
    at.res.writeHead(200, headers);
    at.res.end(JSON.stringify({ act, step: at.step }));
  };
  // The next home page with the bar in it after `since`, a later one than that of load `step`
  // (which may have come in the same millisecond).
  const nextArrival = (since, step, what, timeout = 30000) =>
    waitUntil(() => arrivals.find((a) => a.time >= since && a.step > step && a.bar), { what, timeout, interval: 5 });
  const take = async (what) => {
    const at = await waitUntil(() => waiting, { what, timeout: Math.max(1000, deadline - Date.now()),
                                                interval: 2 });
    waiting = null;
    return at;
  };
  const lines = (pattern) => shell.output().split('\n').filter((l) => pattern.test(l));

  fixture.setHome(dayHome());
  const requestsBefore = fixture.requests.length;
  const start = Date.now();
  const deadline = start + deadlineMs;
  let shell;
  let tree = [];
  let routed = false;
  try {
    shell = launchApp({ profile, bus, binary: app, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    for (;;) {
      const at = await take('the next home-page load');
      if (at.step >= plan.loads || Date.now() > deadline) {
        result.timedOut = at.step < plan.loads;
        await sleep(settleMs);
        result.samples.push(sample(shell.pid, at.step));
        stopping = true;
        answer(at, 'stop');
        break;
      }
      if (plan.marks.includes(at.step)) {
        await sleep(Math.max(settleMs, start + firstReadS * 1000 - Date.now()));
        result.samples.push(sample(shell.pid, at.step));
      }
      if (at.step % plan.killEvery === 0) {
        const victims = webProcesses(shell.pid);
        const t0 = Date.now();
        for (const pid of victims) process.kill(pid, 'SIGKILL');
        const next = await nextArrival(t0, at.step, `the home page after the web process was killed at load ${at.step}`);
        const reload = acted(/^recovery: web content process crashed; reloading /, t0);
        result.killed.push({ step: at.step, ms: next.time - t0, victims: victims.length,
                             actedMs: reload === undefined ? null : reload - t0 });
        at.res.end(JSON.stringify({ act: 'stop' }));
        continue;
      }
      if (at.step === plan.outageAt) {
        fixture.outage = true;
        const reached = lines(/^outage: .* could not be reached/).length;
        answer(at, 'go');
        const pause = new RegExp(`^outage: .*; retrying in ${plan.outagePause} s$`);
        await waitUntil(() => lines(pause).length, { what: `the retry ladder at its ${plan.outagePause} s pause`,
                                                    timeout: 120000, interval: 20 });
        const t0 = Date.now();
        fixture.outage = false;
        // A default route is what the system's network monitor counts as "network available".
        execFileSync('ip', ['route', 'add', 'default', 'dev', 'lo']);
        const routedMs = Date.now() - t0;
        routed = true;
        const next = await nextArrival(t0, at.step, 'the home page after the network came back');
        const retry = acted(/^outage: the network is back; retrying .* now$/, t0);
        result.network = { step: at.step, ms: next.time - t0, pause: plan.outagePause, routedMs,
                           actedMs: retry === undefined ? null : retry - t0,
                           failures: lines(/^outage: .* could not be reached/).length - reached,
                           retriedAtOnce: lines(/^outage: the network is back; retrying .* now$/).length > 0 };
        execFileSync('ip', ['route', 'del', 'default', 'dev', 'lo']);
        routed = false;
        continue;
      }
      if (plan.clearEvery && at.step % plan.clearEvery === 0) {
        result.clears += 1;
        answer(at, 'clear');
        continue;
      }
      if (plan.marks.includes(at.step)) {
        // A warm navigation of the same page: its own document's navigation, in the running
        // web process, over the connection it already has.
        const t0 = Date.now();
        answer(at, 'cold');
        const next = await nextArrival(t0, at.step, 'the home page after a warm navigation');
        result.warm.push({ step: at.step, ms: next.time - t0 });
        continue;
      }
      if (plan.marks.includes(at.step - 1)) {
        // A cold navigation of the same page, for the recovery rows to divide by: the same
        // navigation with no connection to the service left (this answer's is closed after it,
        // the idle ones before it), so it opens and secures a new one, as a load after an
        // outage must. Every answer of the service is no-store: nothing of it is cached.
        const t0 = Date.now();
        fixture.closeIdleConnections();
        answer(at, 'cold', { Connection: 'close' });
        const next = await nextArrival(t0, at.step, 'the home page after a cold navigation');
        result.cold.push({ step: at.step, ms: next.time - t0 });
        continue;
      }
      answer(at, 'go');
    }
    result.seconds = (Date.now() - start) / 1000;
    result.documents = fixture.requests.slice(requestsBefore)
      .filter((r) => r.method === 'GET' && !r.path.startsWith('/bench/') && !r.path.startsWith('/e2e/')).length;
    result.logLines = {
      crashes: lines(/^recovery: web content process crashed/).length,
      outage: lines(/^outage: /).length,
    };
    tree = treeMemory(shell.pid).processes;
  } catch (e) {
    result.error = e.message;
    if (shell) result.output = shell.output().slice(-4000);
  } finally {
    stopping = true;
    fixture.outage = false;
    if (routed) execFileSync('ip', ['route', 'del', 'default', 'dev', 'lo']);
    if (waiting) waiting.res.end(JSON.stringify({ act: 'stop' }));
    fixture.dayNext = null;
    fixture.setHome(null);
    if (shell) await shell.stop();
    await bus.stop();
    killLeftovers(tree);
    profile.remove();
    await sleep(300);
  }
  return result;
}
