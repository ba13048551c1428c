// The shell's document scripts in real Chromium frames, as WebView2 runs them: every script
// given to AddScriptToExecuteOnDocumentCreated runs in the top document and in every child
// frame, before the page's own scripts, and the page's chrome.webview is there in each of them;
// only the top document's messages reach the host.
//   node frames.mjs <script file>...   (the scripts in the order the shell added them)
// Prints one JSON object: for the top document and each frame, whether the shell's interface is
// there and, where it is, whether a call was answered within the wait.
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const scripts = process.argv.slice(2).map((f) => readFileSync(f, 'utf8'));
const TOP = 'https://app.zorvenda.com/zorvendarestaurantapp';
const SAME = 'https://app.zorvenda.com/marco';
const OTHER = 'https://otro.example/marco';
const page = (body) => `<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`;
const PAGES = {
  [TOP]: page(`<iframe src="${SAME}"></iframe><iframe src="${OTHER}"></iframe>`),
  [SAME]: page('same origin'),
  [OTHER]: page('other origin'),
};

// A stand-in for the runtime's object: posts are kept, never answered (a frame's never reach
// the host; the top document's are answered by the shell, which is not here).
const WEBVIEW = `(() => {
  const listeners = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(m) { (window.__posted = window.__posted || []).push(m); },
    addEventListener(type, fn) { if (type === 'message') listeners.push(fn); },
    removeEventListener() {},
  };
})();`;

const WAIT_MS = 1500;
const probe = `(async () => {
  const api = window.__ZV_SHELL__;
  if (!api) return { interface: false };
  const call = api.core.invoke('plugin:window|close', { label: 'main' }).then(
    () => 'resolved', () => 'rejected');
  const timeout = new Promise((r) => setTimeout(() => r('pending'), ${WAIT_MS}));
  return { interface: true, call: await Promise.race([call, timeout]) };
})()`;

const browser = await chromium.launch({
  executablePath: process.env.ZV_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--site-per-process'],
});
try {
  const context = await browser.newContext();
  await context.route('**/*', (route) => {
    const body = PAGES[route.request().url()];
    return body === undefined
      ? route.fulfill({ status: 404, body: '' })
      : route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body });
  });
  await context.addInitScript(WEBVIEW);
  for (const script of scripts) await context.addInitScript(script);
  const tab = await context.newPage();
  await tab.goto(TOP, { waitUntil: 'load' });
  const result = { top: await tab.mainFrame().evaluate(probe), frames: [] };
  for (const frame of tab.frames()) {
    if (frame === tab.mainFrame()) continue;
    result.frames.push({ url: frame.url(), ...(await frame.evaluate(probe)) });
  }
  console.log(JSON.stringify(result));
} finally {
  await browser.close();
}
