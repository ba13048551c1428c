// Turns the samples into rows (median, spread, ratios, target) and one plain-text table. Every
// ratio names the contender it divides by; a target names the one it is judged against.
import { summary } from './stats.mjs';

const kModeName = { on: 'compositing on', off: 'compositing off', own: 'its own default' };

function fmt(value, digits) {
  return value === null || value === undefined || Number.isNaN(value) ? '—' : value.toFixed(digits);
}

const single = (value) => (value === null || value === undefined
  ? { n: 0, median: null, min: null, max: null }
  : { n: 1, median: value, min: value, max: value });

export function buildTable({ launches, handOver = [], pageScript, webkitPageScript = [], day = null,
                             lateReports = null, modes,
                             localContent = {}, sizes = {} }) {
  const rows = [];
  const problems = [];
  const ok = (r) => !r.error && !r.retried;
  const memoryDelay = launches.find((r) => r.memoryDelayMs)?.memoryDelayMs ?? 5000;
  const of = (key, field) => summary(launches.filter((r) => r.contender === key && ok(r)).map((r) => r[field]));
  const row = (caseName, contender, unit, digits, stats, extra = {}) => {
    rows.push({ case: caseName, contender, unit, digits, ratios: [], ...stats, ...extra });
    return rows[rows.length - 1];
  };
  // met: true, false, or null when there is no figure to judge.
  const target = (r, text, met) => { r.target = text; r.met = met; };
  const ratio = (a, b) => (a.median !== null && b.median ? a.median / b.median : null);
  const addRatio = (r, value, name, digits = 2) => { r.ratios.push(`${fmt(value, digits)} × ${name}`); return value; };
  const within = (...checks) => (checks.some((c) => c[0] === null) ? null : checks.every(([v, limit]) => v <= limit));
  const processes = (key) => summary(launches.filter((r) => r.contender === key && ok(r)).map((r) => r.processes)).median;
  const label = (key) => {
    const [name, mode] = key.split('/');
    const procs = processes(key);
    const sandbox = name === 'floor' ? ', sandbox off' : name === 'floor-sandbox' ? ', sandbox on' : '';
    return `${name === 'floor-sandbox' ? 'floor' : name}${sandbox}, ${kModeName[mode || 'own']}` +
           `${procs ? `, ${procs} proc` : ''}`;
  };
  const floorName = (mode, sandbox) => `floor (sandbox ${sandbox ? 'on' : 'off'}, ${kModeName[mode]})`;

  // Cold start and memory: ours against the floor with the sandbox on (as ours runs) in the
  // same drawing mode, and against chromium; the floor without the sandbox is shown beside.
  for (const [caseName, field, unit, digits, vsFloor, vsChromium] of [
    ['cold start', 'coldStartS', 's', 3, 0.95, 1.0],
    ['cold start, to the page\'s load event', 'loadEventS', 's', 3, 0.95, 1.0],
    [`memory (PSS, ${memoryDelay / 1000} s after load)`, 'pssMiB', 'MiB', 1, 1.0, 0.65],
    [`memory (private, ${memoryDelay / 1000} s after load)`, 'ussMiB', 'MiB', 1, null, null],
  ]) {
    const chromium = of('chromium', field);
    for (const mode of modes) {
      const floor = of(`floor/${mode}`, field);
      const sandboxed = of(`floor-sandbox/${mode}`, field);
      const ours = of(`ours/${mode}`, field);
      row(caseName, label(`floor/${mode}`), unit, digits, floor);
      const f = row(caseName, label(`floor-sandbox/${mode}`), unit, digits, sandboxed);
      addRatio(f, ratio(sandboxed, floor), floorName(mode, false));
      const r = row(caseName, label(`ours/${mode}`), unit, digits, ours);
      const a = addRatio(r, ratio(ours, sandboxed), floorName(mode, true));
      addRatio(r, ratio(ours, floor), floorName(mode, false));
      const b = addRatio(r, ratio(ours, chromium), 'chromium');
      if (vsFloor)
        target(r, `≤ ${vsFloor} × ${floorName(mode, true)}, ≤ ${vsChromium} × chromium`,
               within([a, vsFloor], [b, vsChromium]));
      for (const [k, s] of [[`floor/${mode}`, floor], [`floor-sandbox/${mode}`, sandboxed], [`ours/${mode}`, ours]])
        if (!s.n) problems.push(`${caseName}: no successful run of ${k}`);
    }
    const c = row(caseName, label('chromium'), unit, digits, chromium);
    addRatio(c, ratio(chromium, of(`floor-sandbox/${modes[0]}`, field)), floorName(modes[0], true));
    if (!chromium.n) problems.push(`${caseName}: no successful run of chromium`);
  }

  // Where the cold start goes, by the engine's navigation timing (seconds from exec).
  const phase = (key, name) => summary(launches.filter((r) => r.contender === key && ok(r) && r.phases)
    .map((r) => r.phases[name]));
  for (const key of [...modes.flatMap((m) => [`floor/${m}`, `floor-sandbox/${m}`, `ours/${m}`]), 'chromium']) {
    const [nav, resp, dcl, load] = ['navigationStartS', 'responseEndS', 'domContentLoadedS', 'loadEventS']
      .map((n) => phase(key, n));
    if (!nav.n) continue;
    const r = row('cold start, phases', label(key), 's', 3, nav);
    r.note = `navigation start ${fmt(nav.median, 3)}, response end ${fmt(resp.median, 3)}, ` +
             `DOMContentLoaded ${fmt(dcl.median, 3)}, load event ${fmt(load.median, 3)}`;
  }

  // Second launch: exec of a later instance to its exit 0, against a GIO-only program doing the
  // same hand-over (started in the same rounds) and against our own cold start.
  const floorHandOver = summary(handOver.filter(ok).flatMap((h) => h.samplesS));
  row('second launch', 'hand-over floor (GIO only)', 's', 3, floorHandOver);
  if (!floorHandOver.n) problems.push('second launch: no successful run of the hand-over floor');
  for (const h of handOver.filter((x) => x.error)) problems.push(`second launch, hand-over floor: ${h.error}`);
  for (const mode of modes) {
    const second = of(`ours/${mode}`, 'secondLaunchS');
    const cold = of(`ours/${mode}`, 'coldStartS');
    const r = row('second launch', `ours, ${kModeName[mode]}`, 's', 3, second);
    const a = addRatio(r, ratio(second, floorHandOver), 'hand-over floor');
    const b = addRatio(r, ratio(second, cold), 'our cold start', 3);
    target(r, '≤ 1.3 × hand-over floor, ≤ 0.08 × our cold start', within([a, 1.3], [b, 0.08]));
    if (!second.n) problems.push(`second launch (${mode}): no successful run`);
  }

  // The page script: in Chromium on a page of 5,000 elements, and in the real window.
  const ps = pageScript.filter(ok);
  const tick = summary(ps.flatMap((s) => s.tickUs || []));
  let r = row('page script', 'chromium: watchdog tick, bar present', 'µs', 1, tick);
  target(r, '< 50 µs median', tick.n ? tick.median < 50 : null);
  row('page script', 'chromium: watchdog tick that re-mounts the bar', 'µs', 1,
      summary(ps.map((s) => s.remountTickUs)));
  // Later loads in the same browser are what a shift is made of; the first load of a fresh
  // browser also pays the engine's own first-use costs (its first style sheet alone is about
  // twice as dear), so it has a row of its own.
  const later = ps.flatMap((s) => s.later || []);
  const perLoad = summary(later.map((l) => l.perLoadMs));
  r = row('page script', 'chromium: two evaluations per load, later loads', 'ms', 3, perLoad);
  target(r, '< 2 ms per load', perLoad.n ? perLoad.median < 2 : null);
  row('page script', '  first, at commit (script)', 'ms', 3, summary(later.map((l) => l.firstEvalMs)));
  row('page script', '  first, bar at DOMContentLoaded', 'ms', 3, summary(later.map((l) => l.firstMountMs)));
  row('page script', '  second, at load finished', 'ms', 3, summary(later.map((l) => l.secondEvalMs)));
  const cold = row('page script', 'chromium: two evaluations, first load of a fresh browser', 'ms', 3,
                   summary(ps.map((s) => s.perLoadMs)));
  cold.note = ['firstEvalMs', 'firstMountMs', 'secondEvalMs']
    .map((k, i) => `${['at commit', 'at DOMContentLoaded', 'at load finished'][i]} ${fmt(summary(ps.map((s) => s[k])).median, 3)}`)
    .join(', ');
  if (!ps.length) problems.push('page script: no successful sample in chromium');
  for (const s of ps) {
    if (!s.isolated) problems.push('page script: the page was not cross-origin isolated (coarse clock)');
    if (s.watchdogs !== 1 || s.bars !== 1 || s.barsAfterRemount !== 1)
      problems.push(`page script: unexpected page state ${JSON.stringify({ w: s.watchdogs, b: s.bars })}`);
    if (s.pageErrors.length) problems.push(`page script: page errors ${s.pageErrors.join('; ')}`);
  }
  if (ps[0]) rows.find((x) => x.contender.startsWith('chromium: watchdog tick, bar')).note = `${ps[0].elements} elements`;

  const wk = webkitPageScript.filter(ok).flatMap((s) => s.loads.filter((l) => Number.isFinite(l.perLoadMs)));
  const wkLoad = summary(wk.map((l) => l.perLoadMs));
  r = row('page script', 'real window (WebKitGTK): two evaluations per load, later loads', 'ms', 3, wkLoad);
  target(r, '< 2 ms per load', wkLoad.n ? wkLoad.median < 2 : null);
  if (wk[0]) {
    const complete = wk.filter((l) => l.firstReadyState !== 'loading').length;
    r.note = `${wk[0].elements} elements, the page's own clock; the document had already finished ` +
             `parsing at the first evaluation in ${complete} of ${wk.length} loads`;
  }
  row('page script', '  first, at commit (script)', 'ms', 3, summary(wk.map((l) => l.firstEvalMs)));
  row('page script', '  first, bar at DOMContentLoaded', 'ms', 3, summary(wk.map((l) => l.firstMountMs)));
  row('page script', '  second, at load finished', 'ms', 3, summary(wk.map((l) => l.secondEvalMs)));
  if (!wk.length) problems.push('page script: no successful sample in the real window');
  for (const s of webkitPageScript) {
    if (s.error) problems.push(`page script in the real window: ${s.error}`);
    for (const l of s.loads || [])
      if (l.evaluations !== 2 || l.bars !== 1)
        problems.push(`page script in the real window: load ${l.n} had ${l.evaluations} evaluations, ${l.bars} bars`);
  }

  // Local content: per path the whole request, and its parts in the note.
  const paths = Object.keys(localContent);
  for (const p of paths) {
    const parts = localContent[p];
    const s = summary(parts.serve || []);
    r = row('local content', p, 'µs', 1, s);
    target(r, '< 1000 µs', s.n ? s.median < 1000 : null);
    r.note = ['lookup', 'decode', 'policy'].filter((k) => parts[k])
      .map((k) => `${k} ${fmt(summary(parts[k]).median, 1)}`).join(', ');
  }
  if (!paths.length) problems.push('local content: no Google Benchmark results');

  for (const mode of modes) {
    const runs = launches.filter((x) => x.contender === `ours/${mode}` && ok(x));
    const withApi = runs.filter((x) => x.shellObject);
    const stats = summary(withApi.flatMap((x) => x.refused?.perCallMs || []));
    r = row('refused call', `ours, ${kModeName[mode]}`, 'ms', 3, stats);
    if (!withApi.length) {
      r.note = 'no window.__ZV_SHELL__.core.invoke in this build';
      target(r, '< 1 ms median', null);
      continue;
    }
    target(r, '< 1 ms median', stats.n ? stats.median < 1 : null);
    for (const x of withApi) {
      if (x.refused?.error) problems.push(`refused call: ${x.refused.error}`);
      else if (x.refused && (x.refused.resolved || !/not allowed by ACL/.test(x.refused.message || '')))
        problems.push(`refused call: not refused as expected (${x.refused.resolved} resolved, "${x.refused.message}")`);
    }
  }

  // The day: per 1,000 loads, growth from the reading at the first 1,000 loads to each later one.
  const samples = day?.samples || [];
  const plan = day?.plan || { every: 1000 };
  const base = samples.find((x) => x.step >= plan.every) || null;
  const readings = base ? samples.filter((x) => x.step > base.step) : [];
  const done = day && !day.error ? day.lastStep : null;
  r = row('day', 'home-page loads in the real window', '', 0, single(done));
  if (day) {
    const planned = `${day.clears} clearings, ${day.killed.length} web processes killed, ` +
                    `${day.network ? 1 : 0} outage`;
    r.note = `${day.documents ?? '?'} documents in ${fmt(day.seconds, 0)} s, ${planned}` +
             `${day.noBar ? `, ${day.noBar} home pages without the bar` : ''}` +
             `${day.timedOut ? `, out of time (${day.deadlineMs / 1000} s)` : ''}`;
    target(r, `≥ ${plan.loads} loads`, done === null ? null : done >= plan.loads);
  }
  const series = (f, digits) => samples.map((x) => `${x.step / 1000}k ${fmt(f(x), digits)}`).join(', ');
  const mib = (kib) => kib / 1024;
  const webPss = (x) => x.web.reduce((sum, w) => sum + w.pssKiB, 0);
  const webAnon = (x) => x.web.reduce((sum, w) => sum + (w.anonKiB || 0), 0);
  // Memory: the highest growth over the later readings, so a rise that came down again still
  // shows. Counts: the growth at the last reading (threads of the engine's pools come and go).
  const highest = (f) => (base && readings.length ? Math.max(...readings.map((x) => f(x) - f(base))) : null);
  const atEnd = (f) => (base && readings.length ? f(readings[readings.length - 1]) - f(base) : null);
  const daySpan = base ? `after ${base.step} loads` : 'no figure';
  for (const [name, f, unit, digits, limit, targetText, growth] of [
    ['shell process: RSS, highest growth', (x) => mib(x.shellRssKiB), 'MiB', 2, 2, '≤ 2 MiB', highest],
    // The same less the pages of the fixed pool shared with the X server (see the note above).
    ['shell process: RSS less the X drawing pool, highest growth', (x) => mib(x.shellRssKiB - (x.xShm?.rssKiB || 0)),
     'MiB', 2, 2, '≤ 2 MiB', highest],
    ['shell process: open descriptors, growth', (x) => x.fds, '', 0, 0, 'flat', atEnd],
    ['shell process: threads, growth', (x) => x.threads, '', 0, 0, 'flat', atEnd],
    ['defunct child processes, growth', (x) => x.defunct, '', 0, 0, 'flat', atEnd],
    ['web process: PSS, highest growth', (x) => mib(webPss(x)), 'MiB', 1, 30, '≤ 30 MiB', highest],
    // Its own pages alone: PSS also moves with how many other processes map the same libraries.
    ['web process: anonymous memory, highest growth', (x) => mib(webAnon(x)), 'MiB', 1, 30, '≤ 30 MiB', highest],
    ['whole tree: PSS, highest growth', (x) => mib(x.treePssKiB), 'MiB', 1, null, null, highest],
  ]) {
    const value = growth(f);
    r = row('day', name, unit, digits, single(value));
    if (limit !== null) target(r, `${targetText} ${daySpan}`, value === null ? null : value <= limit);
    r.note = `per 1,000 loads: ${series(f, digits)}${limit === null ? ' (reported, no target)' : ''}`;
  }
  // PSS moves with whatever else on the machine maps the same libraries; the web process's
  // own anonymous memory does not.
  const webRow = rows.find((x) => x.case === 'day' && x.contender.startsWith('web process: PSS, highest'));
  const shellRow = rows.find((x) => x.case === 'day' && x.contender.startsWith('shell process: RSS'));
  if (shellRow && samples.length) shellRow.note += `; anonymous: ${series((x) => mib(x.shellAnonKiB), 2)}`;
  // What the highest growth is made of. The shared part is mostly the drawing library's pool
  // for the window's pictures to the X server: one segment of a fixed size, whose pages count
  // once touched, so it steps up when more pictures are in flight at once and never past its size.
  if (shellRow && base && readings.length && base.shellFileKiB !== undefined) {
    const peak = readings.reduce((a, b) => (b.shellRssKiB > a.shellRssKiB ? b : a));
    const grew = (f) => fmt(mib(f(peak) - f(base)), 2).replace(/^(?!-)/, '+');
    shellRow.note += `; made of: anonymous ${grew((x) => x.shellAnonKiB)}, files ${grew((x) => x.shellFileKiB)}, ` +
                     `shared with the X server ${grew((x) => x.shellShmemKiB)} MiB (at ${peak.step / 1000}k)`;
    if (peak.xShm?.sizeKiB)
      shellRow.note += `; X drawing pool: ${fmt(mib(peak.xShm.rssKiB), 1)} of its ${fmt(mib(peak.xShm.sizeKiB), 1)} MiB touched`;
  }
  if (webRow && samples.length)
    webRow.note += `; anonymous: ${series((x) => mib(x.web.reduce((sum, w) => sum + (w.anonKiB || 0), 0)), 1)}`;
  // Which descriptors came or went between the first reading and the last.
  const fdRow = rows.find((x) => x.case === 'day' && x.contender.startsWith('shell process: open descriptors'));
  if (fdRow && base?.fdKinds && readings.length) {
    const last = readings[readings.length - 1].fdKinds;
    const kinds = [...new Set([...Object.keys(base.fdKinds), ...Object.keys(last)])]
      .filter((k) => (base.fdKinds[k] || 0) !== (last[k] || 0));
    fdRow.note += `; changed: ${kinds.map((k) => `${k} ${base.fdKinds[k] || 0}→${last[k] || 0}`).join(', ') || 'none'}`;
    // The reading the count first rose at, beside the day's events, so a one-time step shows.
    const rose = readings.find((x) => x.fds > base.fds);
    if (rose) {
      const outage = plan.outageAt ?? day?.network?.step;
      fdRow.note += `; first at the ${rose.step / 1000}k reading${outage ? ` (outage at load ${outage})` : ''}`;
    }
  }
  // Where the tree's memory went, by process, from the first reading to the last.
  const end = readings[readings.length - 1];
  if (base && end && base.byName && end.byName) {
    const names = [...new Set([...Object.keys(base.byName), ...Object.keys(end.byName)])];
    r.note += `; by process from ${base.step} to ${end.step} loads: ` +
      names.map((n) => `${n} ${fmt(mib(base.byName[n] || 0), 1)}→${fmt(mib(end.byName[n] || 0), 1)}`).join(', ');
    r = row('day', 'network process: PSS, highest growth', 'MiB', 1,
            single(highest((x) => mib(x.byName?.WebKitNetworkPr || 0))));
    r.note = `per 1,000 loads: ${series((x) => mib(x.byName?.WebKitNetworkPr || 0), 1)} (reported, no target)`;
    if (base.anonByName) {
      const netAnon = (x) => mib(x.anonByName?.WebKitNetworkPr || 0);
      r.note += `; anonymous: ${series(netAnon, 1)}`;
      r = row('day', 'network process: anonymous memory, highest growth', 'MiB', 1, single(highest(netAnon)));
      r.note = `per 1,000 loads: ${series(netAnon, 1)} (reported, no target)`;
    }
  }
  // The network process's anonymous memory per 1,000 loads, from the first reading to the last.
  const netAnonKiB = (x) => x.anonByName?.WebKitNetworkPr || 0;
  const perThousand = (list) => {
    const [from, to] = [list[0], list[list.length - 1]];
    return from && to && to.step > from.step ? mib(netAnonKiB(to) - netAnonKiB(from)) / (to.step - from.step) * 1000 : null;
  };
  if (lateReports) {
    const late = lateReports.error ? null : perThousand(lateReports.samples || []);
    r = row('day', `network process: anonymous memory per 1,000 loads, reports answered ${lateReports.delayMs} ms late`,
            'MiB', 1, single(late));
    const prompt = base && readings.length ? perThousand([base, ...readings]) : null;
    r.note = `${lateReports.lastStep ?? 0} loads, read every ${lateReports.plan?.every}; answered at once (the day above): ` +
             `${fmt(prompt, 1)} MiB per 1,000 loads (reported, no target)`;
    if (lateReports.error) problems.push(`day, reports answered late: ${lateReports.error}`);
  }
  // None at any reading, not merely no more of them.
  const zombies = samples.length ? Math.max(...samples.map((x) => x.defunct)) : null;
  r = row('day', 'defunct child processes, most at a reading', '', 0, single(zombies));
  target(r, '0', zombies === null ? null : zombies === 0);
  // Levels off: the second half of the day reaches no higher than the first half did. The web
  // process is a new one after each kill, so the note names the process of each reading.
  const half = Math.floor(readings.length / 2);
  const firstHalf = readings.slice(0, half);
  const secondHalf = readings.slice(half);
  const pids = [];
  for (const x of samples) for (const w of x.web) if (!pids.includes(w.pid)) pids.push(w.pid);
  for (const [what, f] of [['PSS', webPss], ['anonymous memory', webAnon]]) {
    const top = (list) => Math.max(...list.map((x) => mib(f(x))));
    const rise = firstHalf.length && secondHalf.length ? top(secondHalf) - top(firstHalf) : null;
    r = row('day', `web process: ${what}, second half above first half`, 'MiB', 1, single(rise));
    target(r, 'levels off: ≤ 5 MiB', rise === null ? null : rise <= 5);
    r.note = `web process of each reading: ${samples.map((x) => `${x.step / 1000}k #${x.web.map((w) => pids.indexOf(w.pid) + 1).join('+') || '-'}`).join(', ')}`;
  }
  if (!day || day.error) problems.push(`day: ${day ? day.error : 'not run'}`);
  else if (!base || !readings.length) problems.push('day: fewer than two readings after the first 1,000 loads');

  // Recovery: each time from the bench's act (kill, network back) to the next home page with
  // the page script's bar, against a cold navigation of the same page in the same run: its own
  // navigation with no connection to the service left. The warm one (the connection kept, the
  // figure divided by before) is shown beside. The split rows come from the shell's log line
  // of each recovery.
  const warmNav = summary((day?.warm || []).map((c) => c.ms));
  r = row('recovery', 'warm navigation of the home page (same run; connection kept)', 'ms', 0, warmNav);
  r.note = 'the old denominator: a new document of the same page in the running web process, to its bar';
  const coldNav = summary((day?.cold || []).map((c) => c.ms));
  r = row('recovery', 'cold navigation of the home page (same run; no connection kept)', 'ms', 0, coldNav);
  addRatio(r, ratio(coldNav, warmNav), 'warm navigation');
  r.note = 'the same navigation opening and securing a new connection; every answer is no-store';
  if (day && !day.error && !coldNav.n) problems.push('recovery: no cold navigation');
  // The network process grows over the day and every navigation slows with it: each recovery
  // also against the cold navigation nearest to it in the day.
  const nearestCold = (step) => (day?.cold || []).reduce(
    (best, c) => (!best || Math.abs(c.step - step) < Math.abs(best.step - step) ? c : best), null);
  const vsNearest = (events) => summary(events.map((e) => {
    const c = nearestCold(e.step);
    return c && c.ms ? e.ms / c.ms : null;
  }).filter((x) => x !== null));
  const nearestNote = (events) => events.map((e) => `${e.step} vs ${nearestCold(e.step)?.ms ?? '—'} ms`).join(', ');
  const killed = summary((day?.killed || []).map((k) => k.ms));
  r = row('recovery', 'web process killed → home loaded with the page script', 'ms', 0, killed);
  let v = addRatio(r, ratio(killed, coldNav), 'cold navigation');
  addRatio(r, ratio(killed, warmNav), 'warm navigation');
  addRatio(r, vsNearest(day?.killed || []).median, 'the nearest cold navigation');
  target(r, '≤ 1.5 × cold navigation', v === null ? null : v <= 1.5);
  r.note = `at loads ${(day?.killed || []).map((k) => k.step).join(', ') || '—'}; a new web process each time; ` +
           `nearest cold navigations: ${nearestNote(day?.killed || []) || '—'}`;
  if (day && !day.error && !killed.n) problems.push('recovery: no web process was killed');
  const killSplit = (day?.killed || []).filter((k) => k.actedMs !== null && k.actedMs !== undefined);
  r = row('recovery', '  of which: kill → the shell orders the reload (engine notices, core decides)', 'ms', 0,
          summary(killSplit.map((k) => k.actedMs)));
  r = row('recovery', '  of which: reload ordered → home with the page script (new web process)', 'ms', 0,
          summary(killSplit.map((k) => k.ms - k.actedMs)));
  r.note = 'read from the log line stamped to the millisecond';
  const net = day?.network;
  const back = summary(net ? [net.ms] : []);
  r = row('recovery', 'network back after an outage → page loaded', 'ms', 0, back);
  v = addRatio(r, ratio(back, coldNav), 'cold navigation');
  addRatio(r, ratio(back, warmNav), 'warm navigation');
  addRatio(r, vsNearest(net ? [net] : []).median, 'the nearest cold navigation');
  target(r, '≤ 1.5 × cold navigation, whatever the pause', v === null ? null : v <= 1.5 && net.retriedAtOnce);
  if (net) r.note = `at load ${net.step}, the retry ladder at its ${net.pause} s pause after ${net.failures} failed ` +
                    `loads; ${net.retriedAtOnce ? 'retried at once' : 'NOT retried at once'}; ` +
                    `nearest cold navigation: ${nearestNote([net])}`;
  else if (day && !day.error) problems.push('recovery: no outage');
  const netActed = net && Number.isFinite(net.actedMs) ? net.actedMs : null;
  r = row('recovery', '  of which: network back → the shell retries (route set, network watch, core)', 'ms', 0,
          single(netActed));
  if (net && Number.isFinite(net.routedMs)) r.note = `setting the route took ${net.routedMs} ms of it`;
  row('recovery', '  of which: retry ordered → page loaded', 'ms', 0,
      single(netActed === null ? null : net.ms - netActed));

  for (const [name, bytes, limit] of [
    ['Linux shell, stripped', sizes.linuxStripped, null],
    ['Linux shell, as built', sizes.linuxBuilt, null],
    ['Linux launcher, stripped', sizes.launcherStripped, null],
    ['Windows executable with resources', sizes.windows, 3],
    ['Windows executable, stripped', sizes.windowsStripped, null],
  ]) {
    const mib = bytes ? bytes / 2 ** 20 : null;
    r = row('size', name, 'MiB', 2, single(mib));
    if (bytes === undefined || bytes === null) r.note = name.startsWith('Windows') ? 'not built here' : 'missing';
    if (limit) target(r, `≤ ${limit} MiB`, mib === null ? null : mib <= limit);
  }

  const header = ['case', 'contender', 'n', 'median', 'min–max', 'ratio', 'target', 'result'];
  const lines = rows.map((x) => {
    const value = x.median === null ? '—' : `${fmt(x.median, x.digits)}${x.unit ? ` ${x.unit}` : ''}`;
    const spread = x.n > 1 ? `${fmt(x.min, x.digits)}–${fmt(x.max, x.digits)}` : '';
    const verdict = x.met === undefined ? '' : x.met === null ? 'n/a' : x.met ? 'met' : 'MISSED';
    const result = verdict && x.note ? `${verdict} (${x.note})` : verdict || x.note || '';
    return [x.case, x.contender, String(x.n), value, spread, x.ratios.join(', '), x.target || '', result];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const show = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
  const text = [show(header), show(widths.map((w) => '-'.repeat(w))), ...lines.map(show)].join('\n') + '\n';
  return { text, rows, problems };
}
