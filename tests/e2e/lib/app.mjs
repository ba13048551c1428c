// Launching the shell: a temporary profile (HOME and XDG folders), a session bus of the
// test's own, and the executable itself. Everything started is recorded and ended by
// stopAll(), which every test file calls in after().
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { sleep, waitUntil } from './wait.mjs';

export const kIdentifier = 'com.zorvenda.zorvendarestaurant';
export const appPath = () => process.env.ZV_APP;
export const countingAppPath = () => process.env.ZV_COUNTING_APP;

const started = new Set();
// Launches that ended by themselves; their helper processes may still be on their way out.
const exitedGroups = [];

// A fresh profile; pass it to launchApp again to keep its data between runs.
export function makeProfile() {
  // Inside the run's work folder, which the run removes however the tests end.
  const home = fs.mkdtempSync(path.join(process.env.ZV_E2E_WORK || os.tmpdir(), 'home-'));
  const dirs = { HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'),
                 XDG_CACHE_HOME: path.join(home, '.cache'), XDG_CONFIG_HOME: path.join(home, '.config'),
                 XDG_RUNTIME_DIR: path.join(home, 'runtime') };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  return { ...dirs, dataFolder: path.join(dirs.XDG_DATA_HOME, kIdentifier),
           remove: () => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

// Every process's output ends up in build/e2e-artifacts/logs, for reading after a failure.
function saveLog(record, code, signal) {
  const dir = path.join(process.env.ZV_E2E_ARTIFACTS || os.tmpdir(), 'logs');
  try {
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `${record.name}-${record.child.pid}.log`),
                     `exit: ${code} ${signal}\n--- stdout\n${record.stdout}\n--- stderr\n${record.stderr}`);
  } catch { /* logging must not fail a test */ }
}

function track(child, name) {
  const record = { child, name, stdout: '', stderr: '' };
  child.stdout?.on('data', (d) => { record.stdout += d; });
  child.stderr?.on('data', (d) => { record.stderr += d; });
  record.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    started.delete(record);
    exitedGroups.push(record);
    saveLog(record, code, signal);
    resolve({ code, signal });
  }));
  started.add(record);
  return record;
}

// A private session bus; its address goes to every launch that should share it. denyOwn: a
// bus name nobody may own on it.
export async function startBus(profile, { denyOwn } = {}) {
  let config = new URL('./session-bus.conf', import.meta.url).pathname;
  if (denyOwn) {
    const denying = path.join(profile.HOME, 'session-bus-deny.conf');
    fs.writeFileSync(denying, fs.readFileSync(config, 'utf8').replace(
      '<allow own="*"/>', `<allow own="*"/>\n    <deny own="${denyOwn}"/>`));
    config = denying;
  }
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'],
                      { env: { ...process.env, HOME: profile.HOME }, detached: true,
                        stdio: ['ignore', 'pipe', 'pipe'] });
  const record = track(child, 'dbus-daemon');
  const address = await waitUntil(() => record.stdout.includes('\n') && record.stdout.trim(),
                                  { what: 'session bus address', timeout: 5000, interval: 20 });
  return { address, pid: child.pid, stop: () => stop(record) };
}

// Starts the executable. bus: a startBus() result, or null for "no session bus at all".
export function launchApp({ profile, bus, binary = appPath(), args = [], cwd, env = {} }) {
  const childEnv = {
    PATH: process.env.PATH, DISPLAY: process.env.DISPLAY, LANG: 'C.UTF-8',
    HOME: profile.HOME, XDG_DATA_HOME: profile.XDG_DATA_HOME, XDG_CACHE_HOME: profile.XDG_CACHE_HOME,
    XDG_CONFIG_HOME: profile.XDG_CONFIG_HOME, XDG_RUNTIME_DIR: profile.XDG_RUNTIME_DIR,
    // No address: no bus (dbus-x11, which would autolaunch one, is not installed).
    ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
    NO_AT_BRIDGE: '1', GTK_A11Y: 'none',
    ...(process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS } : {}),
    ...env,
  };
  const child = spawn(binary, args, { cwd: cwd || profile.HOME, env: childEnv, detached: true,
                                      stdio: ['ignore', 'pipe', 'pipe'] });
  const record = track(child, path.basename(binary));
  return {
    pid: child.pid,
    exited: record.exited,
    output: () => record.stdout + record.stderr,
    running: () => started.has(record),
    stop: () => stop(record),
  };
}

// Whether any live (not zombie) process is still in the group.
function groupAlive(pgid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[2]) === pgid && fields[0] !== 'Z') return true;
  }
  return false;
}

// Ends a process group we started: TERM, then KILL after a grace period; then waits until
// the group's other members (the engine's helper processes) are gone as well.
async function stop(record, grace = 3000) {
  const pgid = record.child.pid;
  if (started.has(record)) {
    try { process.kill(-pgid, 'SIGTERM'); } catch { /* already gone */ }
    const done = await Promise.race([record.exited.then(() => true), sleep(grace).then(() => false)]);
    if (!done) {
      try { process.kill(-pgid, 'SIGKILL'); } catch { /* already gone */ }
      await record.exited;
    }
  }
  await reapGroup(pgid, grace);
}

// Bounded, in case something in the group will not die.
async function reapGroup(pgid, grace) {
  const deadline = Date.now() + grace;
  while (groupAlive(pgid) && Date.now() < deadline) await sleep(50);
  if (groupAlive(pgid)) {
    try { process.kill(-pgid, 'SIGKILL'); } catch { /* already gone */ }
    await sleep(200);
  }
}

export async function stopAll() {
  // Apps first, the bus last, so nothing reconnects to a dead bus.
  const all = [...started, ...exitedGroups.splice(0)];
  await Promise.all(all.filter((r) => r.name !== 'dbus-daemon').map((r) => stop(r)));
  await Promise.all(all.filter((r) => r.name === 'dbus-daemon').map((r) => stop(r)));
}

// Exit of a launch, or an error when it does not end in time.
export async function exitWithin(app, ms) {
  const result = await Promise.race([app.exited, sleep(ms).then(() => null)]);
  if (!result) throw new Error(`process ${app.pid} still running after ${ms} ms`);
  return result;
}
