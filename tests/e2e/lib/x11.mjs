// Looking at and driving the X server: windows, their state and geometry, keys and clicks,
// screenshots. Thin wrappers over xdotool, xprop, xwininfo and ImageMagick.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitUntil } from './wait.mjs';

const run = promisify(execFile);

async function tool(cmd, args, { allowFail = false } = {}) {
  try {
    const { stdout } = await run(cmd, args, { timeout: 10000 });
    return stdout;
  } catch (e) {
    if (allowFail) return '';
    throw new Error(`${cmd} ${args.join(' ')} failed: ${e.stderr || e.message}`);
  }
}

// Visible client windows by name (a regular expression) and/or class. GTK 3 sets no
// _NET_WM_PID, so windows are told apart by name; each test has the X server to itself.
export async function findWindows({ name, cls } = {}) {
  const args = ['search', '--all', '--onlyvisible'];
  if (cls) args.push('--class', cls);
  args.push('--name', name ? `^${name}$` : '.*');
  const out = await tool('xdotool', args, { allowFail: true });
  return out.split('\n').filter(Boolean).map(Number);
}

// Every window of a class, mapped or not (GDK's hidden leader window included).
export async function allWindowsOfClass(cls) {
  const out = await tool('xdotool', ['search', '--class', cls], { allowFail: true });
  return out.split('\n').filter(Boolean).map(Number);
}

export async function waitForWindow(opts, timeout = 20000) {
  const ids = await waitUntil(async () => {
    const found = await findWindows(opts);
    return found.length ? found : null;
  }, { timeout, what: `window ${JSON.stringify(opts)}` });
  return ids[0];
}

export async function netWmState(id) {
  const out = await tool('xprop', ['-id', String(id), '_NET_WM_STATE']);
  return out.includes('=') ? out.split('=')[1].split(',').map((s) => s.trim()) : [];
}

// "Normal", "Iconic" or "Withdrawn" (ICCCM WM_STATE, set by the window manager).
export async function wmState(id) {
  const out = await tool('xprop', ['-id', String(id), 'WM_STATE'], { allowFail: true });
  return (out.match(/window state: (\w+)/) || [])[1] || 'Withdrawn';
}

export async function activeWindow() {
  const out = await tool('xprop', ['-root', '_NET_ACTIVE_WINDOW']);
  const m = out.match(/0x[0-9a-f]+/i);
  return m ? Number(m[0]) : 0;
}

export async function geometry(id) {
  const out = await tool('xwininfo', ['-id', String(id)]);
  const num = (label) => Number((out.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
           width: num('Width'), height: num('Height') };
}

export const key = (...keys) => tool('xdotool', ['key', '--clearmodifiers', ...keys]);
export const minimize = (id) => tool('xdotool', ['windowminimize', '--sync', String(id)]);
export const activate = (id) => tool('xdotool', ['windowactivate', '--sync', String(id)]);

// Double click at a screen point (openbox toggles maximize on a title-bar double click).
export async function doubleClickAt(x, y) {
  await tool('xdotool', ['mousemove', String(x), String(y)]);
  await tool('xdotool', ['click', '--repeat', '2', '--delay', '80', '1']);
}

// One click at a screen point.
export async function clickAt(x, y) {
  await tool('xdotool', ['mousemove', String(x), String(y)]);
  await tool('xdotool', ['click', '1']);
}

// The pointer by hand, for drags.
export const mouseTo = (x, y) => tool('xdotool', ['mousemove', String(x), String(y)]);
export const mouseDown = () => tool('xdotool', ['mousedown', '1']);
export const mouseUp = () => tool('xdotool', ['mouseup', '1']);
export const moveWindow = (id, x, y) => tool('xdotool', ['windowmove', '--sync', String(id), String(x), String(y)]);

// Scroll wheel with Ctrl held, over a point.
export async function ctrlWheel(x, y, button = 4, times = 3) {
  await tool('xdotool', ['mousemove', String(x), String(y)]);
  await tool('xdotool', ['keydown', 'ctrl']);
  try {
    await tool('xdotool', ['click', '--repeat', String(times), '--delay', '60', String(button)]);
  } finally {
    await tool('xdotool', ['keyup', 'ctrl']);
  }
}

// Closes a window the way a user does: Alt+F4 to the window manager, with it focused.
export async function closeWindow(id) {
  await activate(id);
  await key('alt+F4');
}

export const screenshot = (file) => tool('import', ['-window', 'root', file]);

// Colour of one pixel as [r, g, b] (0..255).
export async function pixel(file, x, y) {
  const out = await tool('convert', [file, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:']);
  return out.trim().split(',').map(Number);
}

export async function uniqueColours(file) {
  return Number((await tool('identify', ['-format', '%k', file])).trim());
}
