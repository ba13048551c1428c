// The processes a launch started, read from /proc.
import fs from 'node:fs';

// Live processes under pid whose name starts with prefix (the kernel keeps 15 characters).
export function descendants(pid, prefix) {
  const children = new Map();
  const names = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields[0] === 'Z') continue;
    names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
    const ppid = Number(fields[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const found = [];
  const walk = (p) => {
    for (const c of children.get(p) || []) {
      if (names.get(c).startsWith(prefix)) found.push(c);
      walk(c);
    }
  };
  walk(pid);
  return found;
}
