// A shift: the shell on the demo pages, loading them one after another in the real window
// (in-app routes, a plain load of the home page, the user-switching page and the public site,
// both sent back home by the page script) until `loads` home-page loads are done or the time
// is up. At checkpoints the page waits while the shell's own process and the engine's web
// process are read: resident memory, and the shell's count of open file descriptors.
import fs from 'node:fs';
import { makeProfile, startBus, launchApp } from '../../tests/e2e/lib/app.mjs';
import { sleep, waitUntil } from '../../tests/e2e/lib/wait.mjs';
import { demoPages } from '../../tests/e2e/demo/pages.mjs';
import { processTree, treeMemory, killLeftovers } from './proc.mjs';

// After each load of the home page: ask the bench whether to go on, walk the routes, then
// navigate by one of four ways in turn.
const kDriver = `<script>
addEventListener('load', () => setTimeout(async () => {
  const step = Number(sessionStorage.getItem('zvShift') || 0) + 1;
  sessionStorage.setItem('zvShift', String(step));
  const answer = await fetch('/bench/shift-next?step=' + step, { cache: 'no-store' })
    .then((r) => r.text()).catch(() => 'go');
  if (answer === 'stop') return;
  document.querySelectorAll('a[data-route]').forEach((a) => a.click());
  const home = '/zorvendarestaurantapp';
  switch (step % 4) {
    case 0: location.href = home + '?turno=' + step; break;
    case 1: location.href = '/cambiarusuario'; break;
    case 2: location.href = home; break;
    default: location.href = '/'; break;
  }
}, 0));
</script>`;

export const shiftHome = () => demoPages['/zorvendarestaurantapp'].replace('</head>', `${kDriver}</head>`);

function status(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
  return { rssKiB: kib('VmRSS'), anonKiB: kib('RssAnon') };
}

function webProcesses(root) {
  return processTree(root).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'); } catch { return false; }
  });
}

function sample(pid, step) {
  const shell = status(pid);
  const fds = fs.readdirSync(`/proc/${pid}/fd`).length;
  const web = webProcesses(pid).map((p) => {
    const mem = treeMemory(p).processes.find((x) => x.pid === p);
    return { pid: p, ...status(p), pssKiB: mem ? mem.pssKiB : null };
  });
  return { step, time: Date.now(), shellRssKiB: shell.rssKiB, shellAnonKiB: shell.anonKiB, fds, web };
}

// checkpoints: home-page loads after which the page waits to be read (the last is `loads`).
// No checkpoint is read earlier than firstReadS after exec: a few seconds in, the engine's
// memory monitor opens its /proc and cgroup files once, which is start-up, not the shift.
export async function measureShift(fixture, { app, args = [], home = shiftHome(), loads, checkpoints, deadlineMs,
                                             settleMs = 500, firstReadS = 10 }) {
  const profile = makeProfile();
  const bus = await startBus(profile);
  const result = { loads, samples: [], deadlineMs };
  const marks = new Set([...checkpoints.filter((c) => c < loads), loads]);
  let held = null;
  let stopAt = loads;
  fixture.shiftNext = (req, res, url) => {
    const step = Number(url.searchParams.get('step'));
    result.lastStep = step;
    if (step >= stopAt) return res.end('stop');
    if (marks.has(step)) held = { step, res };
    else res.end('go');
  };
  fixture.setHome(home);
  const requestsBefore = fixture.requests.length;
  let shell;
  let tree = [];
  const start = Date.now();
  try {
    shell = launchApp({ profile, bus, binary: app, args, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    for (;;) {
      const left = start + deadlineMs - Date.now();
      const at = await waitUntil(() => held || (result.lastStep >= stopAt && { step: result.lastStep }),
                                 { what: 'the next checkpoint of the shift', timeout: Math.max(left, 1000),
                                   interval: 20 }).catch(() => null);
      if (!at) {
        // Out of time: the next load stops, and the figures are read there.
        result.timedOut = true;
        stopAt = (result.lastStep || 0) + 1;
        await waitUntil(() => result.lastStep >= stopAt, { what: 'the last load of the shift', timeout: 15000,
                                                            interval: 20 });
        await sleep(settleMs);
        result.samples.push(sample(shell.pid, result.lastStep));
        break;
      }
      await sleep(Math.max(settleMs, start + firstReadS * 1000 - Date.now()));
      result.samples.push(sample(shell.pid, at.step));
      if (!held) break;
      const release = held;
      held = null;
      release.res.end('go');
    }
    result.seconds = (Date.now() - start) / 1000;
    result.documents = fixture.requests.slice(requestsBefore)
      .filter((r) => r.method === 'GET' && !r.path.startsWith('/bench/') && !r.path.startsWith('/e2e/')).length;
    tree = treeMemory(shell.pid).processes;
  } catch (e) {
    result.error = e.message;
    if (shell) result.output = shell.output().slice(-4000);
  } finally {
    if (held) held.res.end('stop');
    fixture.shiftNext = null;
    fixture.setHome(null);
    if (shell) await shell.stop();
    await bus.stop();
    killLeftovers(tree);
    profile.remove();
    await sleep(300);
  }
  return result;
}
