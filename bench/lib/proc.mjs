// A process and everything it started, read from /proc: who is in the tree, how much memory
// the tree holds (PSS, so shared pages are split between their users rather than counted
// once per process; and private pages alone), and whether any of it loaded a software GL driver.
import fs from 'node:fs';

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses; the fields after it do not.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

export function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const parent = parentOf(name);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    if (!fs.existsSync(`/proc/${pid}`)) continue;
    tree.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return tree;
}

function readOr(file, fallback) {
  try { return fs.readFileSync(file, 'utf8'); } catch { return fallback; }
}

// PSS in KiB of each process of the tree, with its command name.
export function treeMemory(root) {
  const processes = [];
  for (const pid of processTree(root)) {
    const rollup = readOr(`/proc/${pid}/smaps_rollup`, '');
    const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
    const pss = field('Pss');
    // Private pages alone: unlike PSS, this does not move when other programs on the machine
    // map the same libraries.
    const uss = field('Private_Clean') + field('Private_Dirty');
    const anon = field('Anonymous');
    const name = readOr(`/proc/${pid}/comm`, '?').trim();
    const maps = readOr(`/proc/${pid}/maps`, '');
    processes.push({ pid, name, pssKiB: pss, ussKiB: uss, anonKiB: anon, softwareGl: /\/dri\/\w+_dri\.so/.test(maps) });
  }
  return {
    pssKiB: processes.reduce((sum, p) => sum + p.pssKiB, 0),
    ussKiB: processes.reduce((sum, p) => sum + p.ussKiB, 0),
    softwareGl: processes.some((p) => p.softwareGl),
    processes,
  };
}

// Ends whatever of a recorded tree is still alive (children that left their process group).
// The name is checked first, so a number the system has handed out again is left alone.
export function killLeftovers(processes) {
  for (const { pid, name } of processes) {
    if (readOr(`/proc/${pid}/comm`, '').trim() !== name) continue;
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  }
}
