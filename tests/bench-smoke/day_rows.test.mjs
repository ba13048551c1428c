// The day's memory rows from a small made-up day: what the shell's growth is made of, and
// which descriptor came and when. No window, no namespace: buildTable alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildTable } from '../../bench/lib/table.mjs';

const mib = 1024;
// One reading; the shell's pages by kind (KiB), the X drawing pool touched so far, its descriptors.
const reading = (step, { anon, file, shmem, pool, fdKinds, netAnon }) => ({
  step, shellRssKiB: anon + file + shmem, shellAnonKiB: anon, shellFileKiB: file, shellShmemKiB: shmem,
  xShm: { sizeKiB: 32 * mib, rssKiB: pool },
  fds: Object.values(fdKinds).reduce((a, b) => a + b, 0), fdKinds, threads: 9, defunct: 0,
  byName: { WebKitNetworkPr: 40 * mib }, anonByName: { WebKitNetworkPr: netAnon },
  treePssKiB: 200 * mib, web: [{ pid: 7, pssKiB: 60 * mib, anonKiB: 30 * mib }],
});

const unix = { 'socket (unix)': 6, pipe: 2 };
const day = {
  plan: { loads: 3000, every: 1000, marks: [1000, 2000, 3000], outageAt: 2500 },
  samples: [
    reading(1000, { anon: 30 * mib, file: 100 * mib, shmem: 8 * mib, pool: 8 * mib, fdKinds: unix, netAnon: 26 * mib }),
    // The pool is touched further once (4 MiB), the shell's own memory hardly moves.
    reading(2000, { anon: 30 * mib + 100, file: 100 * mib + 50, shmem: 12 * mib, pool: 12 * mib, fdKinds: unix,
                    netAnon: 27 * mib }),
    reading(3000, { anon: 30 * mib + 300, file: 100 * mib + 100, shmem: 12 * mib, pool: 12 * mib,
                    fdKinds: { ...unix, 'socket (netlink)': 1 }, netAnon: 28 * mib }),
  ],
  killed: [], cold: [{ step: 1000, ms: 17 }], network: { step: 2500, ms: 30, pause: 5, failures: 1, retriedAtOnce: true },
  clears: 1, documents: 4500, seconds: 90, lastStep: 3000,
};

const rowsOf = () => buildTable({ launches: [], pageScript: [], modes: ['off'], day }).rows.filter((r) => r.case === 'day');
const find = (rows, start) => {
  const r = rows.find((x) => x.contender.startsWith(start));
  assert.ok(r, `no row "${start}"`);
  return r;
};

test('the shell RSS row says what its growth is made of; the pool shared with the X server is a row apart', () => {
  const rows = rowsOf();
  const rss = find(rows, 'shell process: RSS, highest growth');
  assert.equal(rss.median.toFixed(2), '4.39');
  assert.equal(rss.met, false);
  assert.match(rss.note, /made of: anonymous \+0\.29, files \+0\.10, shared with the X server \+4\.00 MiB/);
  assert.match(rss.note, /X drawing pool: 12\.0 of its 32\.0 MiB touched/);
  const own = find(rows, 'shell process: RSS less the X drawing pool, highest growth');
  assert.equal(own.median.toFixed(2), '0.39');
  assert.equal(own.met, true);
});

test('the descriptor row names the kind of socket that came and the reading it came at', () => {
  const fds = find(rowsOf(), 'shell process: open descriptors, growth');
  assert.equal(fds.median, 1);
  assert.match(fds.note, /socket \(netlink\) 0→1/);
  assert.match(fds.note, /first at the 3k reading \(outage at load 2500\)/);
});

test('the network process row shows its anonymous memory beside its PSS', () => {
  const net = find(rowsOf(), 'network process: PSS, highest growth');
  assert.match(net.note, /anonymous: 1k 26\.0, 2k 27\.0, 3k 28\.0/);
  const anon = find(rowsOf(), 'network process: anonymous memory, highest growth');
  assert.equal(anon.median.toFixed(1), '2.0');
});

test('the late-report day gives the network process growth per 1,000 loads beside the day with prompt answers', () => {
  const net = (step, anon) => ({ ...reading(step, { anon: 30 * mib, file: 100 * mib, shmem: 0, pool: 0,
                                                     fdKinds: unix, netAnon: anon }) });
  const lateReports = { delayMs: 300, plan: { loads: 750, every: 250 }, lastStep: 750,
                        samples: [net(250, 60 * mib), net(500, 80 * mib), net(750, 100 * mib)] };
  const { rows } = buildTable({ launches: [], pageScript: [], modes: ['off'], day, lateReports });
  const late = find(rows.filter((r) => r.case === 'day'), 'network process: anonymous memory per 1,000 loads, reports answered 300 ms late');
  // 40 MiB over 500 loads after the first reading.
  assert.equal(late.median.toFixed(1), '80.0');
  // The day with prompt answers: 2 MiB over 2,000 loads.
  assert.match(late.note, /answered at once \(the day above\): 1\.0 MiB per 1,000 loads/);
});

test('the web process rows judge its anonymous memory beside its PSS, which moves with the rest of the machine', () => {
  // PSS swings by 40 MiB with what else maps the same libraries; the process's own memory levels off.
  const web = (step, pss, anon) => ({ ...reading(step, { anon: 30 * mib, file: 100 * mib, shmem: 0, pool: 0,
                                                          fdKinds: unix, netAnon: 26 * mib }),
                                      web: [{ pid: 7, pssKiB: pss * mib, anonKiB: anon * mib }] });
  const swinging = { ...day, plan: { ...day.plan, loads: 5000, marks: [1000, 2000, 3000, 4000, 5000] },
                     samples: [web(1000, 80, 40), web(2000, 60, 44), web(3000, 55, 45), web(4000, 95, 44), web(5000, 70, 45)] };
  const rows = buildTable({ launches: [], pageScript: [], modes: ['off'], day: swinging }).rows.filter((r) => r.case === 'day');
  assert.equal(find(rows, 'web process: PSS, second half above first half').met, false);
  const growth = find(rows, 'web process: anonymous memory, highest growth');
  assert.equal(growth.median.toFixed(1), '5.0');
  assert.equal(growth.met, true);
  const level = find(rows, 'web process: anonymous memory, second half above first half');
  assert.equal(level.median.toFixed(1), '0.0');
  assert.equal(level.met, true);
});
