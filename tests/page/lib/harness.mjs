// Shared fixture for the page-script tests: one headless Chromium per test file, a fresh
// browser context per test, hosted pages served by request interception at the real
// https:// service addresses (nothing leaves the process), and the page script evaluated
// the way the shell does it.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const buildDir = process.env.ZV_BUILD_DIR || path.join(root, 'build/linux');

function readServiceHost() {
  const cache = readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const match = cache.match(/^SERVICE_HOST:[A-Z]+=(.+)$/m);
  if (!match) throw new Error(`no SERVICE_HOST in ${buildDir}/CMakeCache.txt`);
  return match[1].trim();
}

export const HOST = readServiceHost();
export const ORIGIN = `https://${HOST}`;
export const HOME_URL = `${ORIGIN}/zorvendarestaurantapp`;
export const BLOCKED_URL = `${ORIGIN}/cambiarusuario`;

// The exact text the shell evaluates.
export const PAGE_SCRIPT = execFileSync(path.join(buildDir, 'src/print_page_script'), {
  encoding: 'utf8',
});
if (!PAGE_SCRIPT.includes(`'${HOME_URL}'`) || !PAGE_SCRIPT.includes(`'${BLOCKED_URL}'`)) {
  throw new Error('print_page_script does not match the service host in CMakeCache.txt');
}

const LAUNCH_ARGS = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZV_CHROMIUM || '/usr/bin/chromium',
    args: LAUNCH_ARGS,
  });
}

export function htmlPage(body = '', head = '') {
  return `<!doctype html><html><head><meta charset="utf-8"><title>fixture</title>${head}</head><body>${body}</body></html>`;
}

const SERVICE_WORKER = 'self.addEventListener("fetch", () => {});';

// Serves `pages[url]` when given (a string of HTML or {body, contentType, delayMs}), a small
// service-worker script at /sw.js, and a plain page naming its own address otherwise.
function serve(route, pages) {
  const url = route.request().url();
  const own = pages[url];
  if (own !== undefined) {
    const { body, contentType = 'text/html; charset=utf-8', delayMs = 0 } =
      typeof own === 'string' ? { body: own } : own;
    const answer = () => route.fulfill({ status: 200, contentType, body }).catch(() => {});
    return delayMs ? new Promise((r) => setTimeout(r, delayMs)).then(answer) : answer();
  }
  if (new URL(url).pathname === '/sw.js') {
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: SERVICE_WORKER });
  }
  return route.fulfill({
    status: 200,
    contentType: 'text/html; charset=utf-8',
    body: htmlPage(`<h1 id="where">${url.replace(/[<>&"]/g, '')}</h1>`),
  });
}

const CLOCK_START = Date.UTC(2026, 0, 5, 9, 0, 0);

// Opens a page in a fresh context.
//   pages:       fixture pages by full URL
//   before:      init scripts of the page that run before the shell's first evaluation
//                (a function, or [function, argument])
//   frozenClock: install Playwright's clock and stop time, so timers fire only on runFor
// The shell's first evaluation (at document commit, readyState "loading", no body yet) is
// an init script; the second (load finished) is `page.evaluate` in `load()` below.
export async function openPage(browser, { pages = {}, before = [], frozenClock = false } = {}) {
  const context = await browser.newContext();
  await context.route('**/*', (route) => serve(route, pages));
  const page = await context.newPage();
  const errors = [];
  const consoleMessages = [];
  page.on('pageerror', (err) => errors.push(err));
  page.on('console', (msg) => consoleMessages.push(msg));
  if (frozenClock) {
    await page.clock.install({ time: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 1000);
  }
  for (const script of before) {
    if (Array.isArray(script)) await page.addInitScript(script[0], script[1]);
    else await page.addInitScript(script);
  }
  await page.addInitScript({ content: PAGE_SCRIPT });
  return { context, page, errors, consoleMessages };
}

// The shell's evaluation when a load has finished. Rejects when the script throws.
export function evaluateScript(page) {
  return page.evaluate(PAGE_SCRIPT);
}

// Goes to `url` and evaluates the script again once the load has finished.
export async function load(page, url) {
  await page.goto(url);
  await evaluateScript(page);
}

// Waits until the main frame has committed `url` and finished loading. Repeated redirect
// requests abort each other, so Playwright's own URL wait is not usable here.
export async function untilUrl(page, url, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (page.url() !== url) {
    if (Date.now() > deadline) throw new Error(`still at ${page.url()}, expected ${url}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await page.waitForLoadState('load');
}

// Init script: records every navigation the document asks for (the Navigation API's
// "navigate" event fires synchronously, so a record made inside a call proves the
// redirect was requested before that call returned).
export function recordNavigations() {
  window.__navLog = [];
  navigation.addEventListener('navigate', (event) => {
    window.__navLog.push({ type: event.navigationType, url: event.destination.url });
  });
}

export function replacesToHome(log) {
  return log.filter((entry) => entry.type === 'replace' && entry.url === HOME_URL).length;
}

// The bar's state as seen by the operator.
export function barState(page) {
  return page.evaluate(() => {
    const bar = document.getElementById('zv-alt-bar');
    return {
      bars: document.querySelectorAll('#zv-alt-bar').length,
      edges: document.querySelectorAll('#zv-alt-edge').length,
      styles: document.querySelectorAll('#zv-alt-style').length,
      visible: !!bar && bar.classList.contains('zv-visible'),
    };
  });
}

export async function isBarVisible(page) {
  return (await barState(page)).visible;
}
