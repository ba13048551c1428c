// The page script in the real WebKitGTK window: the shell itself, with a preloaded library
// (bench/probe/eval_timing.c) that brackets each of its evaluations by two stamps of the page's
// own clock. The home page is the same 5,000-element page as in the Chromium case; it loads
// itself again `loads` times, and each later document reports its two evaluations (the first
// document also gets the start-up hook's, so it is left out).
import { makeProfile, startBus, launchApp } from '../../tests/e2e/lib/app.mjs';
import { sleep, waitUntil } from '../../tests/e2e/lib/wait.mjs';
import { page } from '../../tests/e2e/lib/fixture.mjs';
import { treeMemory, killLeftovers } from './proc.mjs';

const kElements = 5000;

function driver(loads) {
  return `
addEventListener('load', () => {
  const n = Number(new URLSearchParams(location.search).get('n') || 0);
  const started = performance.now();
  const poll = () => {
    const b = window.__zvEvalTiming;
    const evals = b ? b.evals : [];
    if ((evals.length < 2 || evals.some((e) => e.mountPending)) && performance.now() - started < 3000)
      return setTimeout(poll, 5);
    zvReport('eval-timing', {
      n, elements: document.getElementsByTagName('*').length, isolated: window.crossOriginIsolated,
      bars: document.querySelectorAll('#zv-alt-bar').length,
      evals: evals.map((e) => ({ readyState: e.readyState, evalMs: e.evalMs, mountMs: e.mountMs })),
    });
    if (n < ${loads}) setTimeout(() => { location.href = location.pathname + '?n=' + (n + 1); }, 20);
  };
  poll();
});`;
}

export function probePage(loads) {
  const rows = [];
  // page() gives html, head, meta, title, style, three scripts and body; then main and the rows.
  for (let count = 10; count < kElements; count += 2) rows.push(`<div class="row"><span>Mesa ${rows.length}</span></div>`);
  return page({ title: 'Inicio', body: `<main>${rows.join('')}</main>`, script: driver(loads) });
}

// One launch; per later document the time of both evaluations and of the deferred mounting.
export async function measureWebKitPageScript(fixture, { app, preload, loads }) {
  const profile = makeProfile();
  const bus = await startBus(profile);
  const before = fixture.reports.length;
  const result = { loads: [] };
  // Cross-origin isolated, so the page's clock is fine-grained rather than whole milliseconds.
  fixture.setHome({ body: probePage(loads), headers: { 'Cross-Origin-Opener-Policy': 'same-origin',
                                                       'Cross-Origin-Embedder-Policy': 'require-corp' } });
  let shell;
  let tree = [];
  try {
    shell = launchApp({ profile, bus, binary: app, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1', LD_PRELOAD: preload } });
    const reports = () => fixture.reports.slice(before).filter((r) => r.kind === 'eval-timing');
    await waitUntil(() => reports().some((r) => r.n === loads), { what: `${loads} probe loads`, timeout: 60000,
                                                                 interval: 50 });
    tree = treeMemory(shell.pid).processes;
    for (const r of reports().filter((x) => x.n > 0)) {
      const [first, second] = r.evals;
      const entry = { n: r.n, elements: r.elements, bars: r.bars, evaluations: r.evals.length,
                      isolated: r.isolated };
      if (first && second) {
        Object.assign(entry, { firstEvalMs: first.evalMs, firstMountMs: first.mountMs || 0,
                               secondEvalMs: second.evalMs + (second.mountMs || 0),
                               firstReadyState: first.readyState });
        entry.perLoadMs = entry.firstEvalMs + entry.firstMountMs + entry.secondEvalMs;
      }
      result.loads.push(entry);
    }
  } catch (e) {
    result.error = e.message;
    if (shell) result.output = shell.output().slice(-4000);
  } finally {
    fixture.setHome(null);
    if (shell) await shell.stop();
    await bus.stop();
    killLeftovers(tree);
    profile.remove();
    await sleep(300);
  }
  return result;
}
