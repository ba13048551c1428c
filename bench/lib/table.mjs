// Turns the samples into rows (median, spread, ratios, target) and one plain-text table.
import { summary } from './stats.mjs';

const kModeName = { on: 'compositing on', off: 'compositing off', own: 'its own default' };

function fmt(value, digits) {
  return value === null || value === undefined ? '—' : value.toFixed(digits);
}

export function buildTable({ launches, pageScript, modes, localContent = {}, sizes = {} }) {
  const rows = [];
  const problems = [];
  const ok = (r) => !r.error && !r.retried;
  const memoryDelay = launches.find((r) => r.memoryDelayMs)?.memoryDelayMs ?? 5000;
  const of = (key, field) => summary(launches.filter((r) => r.contender === key && ok(r)).map((r) => r[field]));
  const row = (caseName, contender, unit, digits, stats, extra = {}) => {
    rows.push({ case: caseName, contender, unit, digits, ...stats, ...extra });
    return rows[rows.length - 1];
  };
  const target = (r, text, met) => { r.target = text; r.met = met; };
  const ratio = (a, b) => (a.median !== null && b.median ? a.median / b.median : null);
  const label = (key) => {
    const [name, mode] = key.split('/');
    const gl = launches.filter((r) => r.contender === key && ok(r));
    const procs = summary(gl.map((r) => r.processes)).median;
    return `${name}, ${kModeName[mode || 'own']}${procs ? `, ${procs} proc` : ''}`;
  };

  for (const [caseName, field, unit, digits, vsFloor, vsChromium] of [
    ['cold start', 'coldStartS', 's', 3, 1.05, 0.75],
    [`memory (PSS, ${memoryDelay / 1000} s after load)`, 'pssMiB', 'MiB', 1, 1.05, 0.85],
    [`memory (private, ${memoryDelay / 1000} s after load)`, 'ussMiB', 'MiB', 1, null, null],
  ]) {
    const chromium = of('chromium', field);
    for (const mode of modes) {
      const floor = of(`floor/${mode}`, field);
      const ours = of(`ours/${mode}`, field);
      row(caseName, label(`floor/${mode}`), unit, digits, floor, { vsFloor: 1 });
      const r = row(caseName, label(`ours/${mode}`), unit, digits, ours,
                    { vsFloor: ratio(ours, floor), vsChromium: ratio(ours, chromium) });
      if (vsFloor) {
        const met = r.vsFloor !== null && r.vsChromium !== null
          ? r.vsFloor <= vsFloor && r.vsChromium <= vsChromium : null;
        target(r, `≤ ${vsFloor} × floor, ≤ ${vsChromium} × chromium`, met);
      }
      for (const [k, s] of [[`floor/${mode}`, floor], [`ours/${mode}`, ours]])
        if (!s.n) problems.push(`${caseName}: no successful run of ${k}`);
    }
    row(caseName, label('chromium'), unit, digits, chromium,
        { vsFloor: ratio(chromium, of(`floor/${modes[0]}`, field)) });
    if (!chromium.n) problems.push(`${caseName}: no successful run of chromium`);
  }

  // Where the cold start goes, by the engine's navigation timing (seconds from exec).
  const phase = (key, name) => summary(launches.filter((r) => r.contender === key && ok(r) && r.phases)
    .map((r) => r.phases[name]));
  for (const key of [...modes.flatMap((m) => [`floor/${m}`, `ours/${m}`]), 'chromium']) {
    const [nav, resp, dcl, load] = ['navigationStartS', 'responseEndS', 'domContentLoadedS', 'loadEventS']
      .map((n) => phase(key, n));
    if (!nav.n) continue;
    const r = row('cold start, phases', label(key), 's', 3, nav);
    r.note = `navigation start ${fmt(nav.median, 3)}, response end ${fmt(resp.median, 3)}, ` +
             `DOMContentLoaded ${fmt(dcl.median, 3)}, load event ${fmt(load.median, 3)}`;
  }

  for (const mode of modes) {
    const second = of(`ours/${mode}`, 'secondLaunchS');
    const cold = of(`ours/${mode}`, 'coldStartS');
    const r = row('second launch', `ours, ${kModeName[mode]}`, 's', 3, second,
                  { vsCold: ratio(second, cold) });
    target(r, '≤ 0.2 × cold start', r.vsCold === null ? null : r.vsCold <= 0.2);
    if (!second.n) problems.push(`second launch (${mode}): no successful run`);
  }

  const ps = pageScript.filter(ok);
  const tick = summary(ps.flatMap((s) => s.tickUs || []));
  let r = row('page script', 'watchdog tick, bar present', 'µs', 1, tick);
  target(r, '< 50 µs median', tick.n ? tick.median < 50 : null);
  row('page script', 'watchdog tick that re-mounts the bar', 'µs', 1, summary(ps.map((s) => s.remountTickUs)));
  const perLoad = summary(ps.map((s) => s.perLoadMs));
  r = row('page script', 'two evaluations per load (total)', 'ms', 3, perLoad);
  target(r, '< 2 ms per load', perLoad.n ? perLoad.median < 2 : null);
  row('page script', '  first, at commit (script)', 'ms', 3, summary(ps.map((s) => s.firstEvalMs)));
  row('page script', '  first, bar at DOMContentLoaded', 'ms', 3, summary(ps.map((s) => s.firstMountMs)));
  row('page script', '  second, at load finished', 'ms', 3, summary(ps.map((s) => s.secondEvalMs)));
  if (!ps.length) problems.push('page script: no successful sample');
  for (const s of ps) {
    if (!s.isolated) problems.push('page script: the page was not cross-origin isolated (coarse clock)');
    if (s.watchdogs !== 1 || s.bars !== 1 || s.barsAfterRemount !== 1)
      problems.push(`page script: unexpected page state ${JSON.stringify({ w: s.watchdogs, b: s.bars })}`);
    if (s.pageErrors.length) problems.push(`page script: page errors ${s.pageErrors.join('; ')}`);
  }
  if (ps[0]) rows.find((x) => x.contender.startsWith('watchdog tick, bar')).note = `${ps[0].elements} elements`;

  const paths = Object.keys(localContent);
  for (const p of paths) {
    const s = summary(localContent[p]);
    r = row('local content', p, 'µs', 1, s);
    target(r, '< 1000 µs', s.n ? s.median < 1000 : null);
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

  for (const [name, bytes, limit] of [
    ['Linux binary, stripped', sizes.linuxStripped, null],
    ['Linux binary, as built', sizes.linuxBuilt, null],
    ['Windows executable with resources', sizes.windows, 3],
    ['Windows executable, stripped', sizes.windowsStripped, null],
  ]) {
    const mib = bytes ? bytes / 2 ** 20 : null;
    r = row('size', name, 'MiB', 2, { n: mib === null ? 0 : 1, median: mib, min: mib, max: mib });
    if (bytes === undefined || bytes === null) r.note = name.startsWith('Windows') ? 'not built here' : 'missing';
    if (limit) target(r, `≤ ${limit} MiB`, mib === null ? null : mib <= limit);
  }

  const header = ['case', 'contender', 'n', 'median', 'min–max', 'ratio', 'target', 'result'];
  const lines = rows.map((x) => {
    const ratios = [];
    if (x.vsFloor !== undefined && x.vsFloor !== 1) ratios.push(`${fmt(x.vsFloor, 2)} × floor`);
    if (x.vsChromium !== undefined) ratios.push(`${fmt(x.vsChromium, 2)} × chromium`);
    if (x.vsCold !== undefined) ratios.push(`${fmt(x.vsCold, 3)} × cold start`);
    const value = x.median === null ? '—' : `${fmt(x.median, x.digits)} ${x.unit}`;
    const spread = x.n > 1 ? `${fmt(x.min, x.digits)}–${fmt(x.max, x.digits)}` : '';
    const result = x.met === undefined ? (x.note || '') : x.met === null ? `n/a${x.note ? ` (${x.note})` : ''}`
                                                                          : x.met ? 'met' : 'MISSED';
    return [x.case, x.contender, String(x.n), value, spread, ratios.join(', '), x.target || '',
            x.met !== undefined && x.note && x.met !== null ? `${result} (${x.note})` : result];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const show = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
  const text = [show(header), show(widths.map((w) => '-'.repeat(w))), ...lines.map(show)].join('\n') + '\n';
  return { text, rows, problems };
}
