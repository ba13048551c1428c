// The page script in Chromium (playwright-core), timed by the page's own clock: the two
// evaluations the shell makes per load, over a few loads of one browser, and one watchdog
// tick, on a page of 5,000 elements.
// The page is cross-origin isolated so performance.now() is fine-grained (5 µs, not 100 µs).

const kElements = 5000;

// Before the shell's first evaluation: catch the watchdog's callback as it is handed to
// setInterval (the timer itself still runs as usual), and stamp the clock around the
// evaluation and around the bar's deferred mounting at DOMContentLoaded.
function beforeScript() {
  const bench = (window.__zvBench = { ticks: [] });
  const realSetInterval = window.setInterval;
  window.setInterval = function (fn, ms, ...rest) {
    if (ms === 1200 && typeof fn === 'function') bench.ticks.push(fn);
    return realSetInterval.call(this, fn, ms, ...rest);
  };
  document.addEventListener('DOMContentLoaded', () => { bench.mount0 = performance.now(); }, { once: true });
  bench.eval0 = performance.now();
}

function afterScript() {
  const bench = window.__zvBench;
  bench.eval1 = performance.now();
  document.addEventListener('DOMContentLoaded', () => { bench.mount1 = performance.now(); }, { once: true });
}

function bigPage(harness, elements) {
  // html, head, meta, title, body and a main element are six; the rest are rows and cells.
  const rows = [];
  let count = 6;
  for (let i = 0; count < elements; i++) {
    rows.push(`<div class="row"><span>Mesa ${i}</span></div>`);
    count += 2;
  }
  return harness.htmlPage(`<main>${rows.join('')}</main>`);
}

export async function loadHarness(buildDir) {
  process.env.ZV_BUILD_DIR = buildDir;
  return import('../../tests/page/lib/harness.mjs');
}

// One sample: a fresh browser and context, `loads` loads of the big page (the first in the
// fresh browser, the later ones as in a shift, where the engine's per-process start-up costs
// are paid already), both evaluations on each, then on the last one batches of direct calls of
// the watchdog's callback.
export async function measurePageScript(harness, { elements = kElements, loads = 4 } = {}) {
  const browser = await harness.launchBrowser();
  try {
    const { context, page, errors } = await harness.openPage(browser, { before: [beforeScript] });
    await page.addInitScript(afterScript);
    const body = bigPage(harness, elements);
    await page.route(`${harness.HOME_URL}*`, (route) => route.fulfill({
      status: 200, contentType: 'text/html; charset=utf-8', body,
      headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' },
    }));
    const perLoad = [];
    for (let n = 0; n < loads; n++) {
      await page.goto(n ? `${harness.HOME_URL}?n=${n}` : harness.HOME_URL);
      const secondEvalMs = await page.evaluate((src) => {
        const t0 = performance.now();
        (0, eval)(src);
        return performance.now() - t0;
      }, harness.PAGE_SCRIPT);
      const first = await page.evaluate(() => {
        const b = window.__zvBench;
        return { firstEvalMs: b.eval1 - b.eval0, firstMountMs: b.mount1 - b.mount0 };
      });
      perLoad.push({ ...first, secondEvalMs, perLoadMs: first.firstEvalMs + first.firstMountMs + secondEvalMs });
    }

    const result = await page.evaluate(() => {
      const b = window.__zvBench;
      const tick = b.ticks[0];
      const out = {
        isolated: window.crossOriginIsolated,
        elements: document.getElementsByTagName('*').length,
        watchdogs: b.ticks.length,
        bars: document.querySelectorAll('#zv-alt-bar').length,
      };
      if (typeof tick !== 'function') return out;
      for (let i = 0; i < 200; i++) tick();
      const perTick = [];
      for (let batch = 0; batch < 10; batch++) {
        const t0 = performance.now();
        for (let i = 0; i < 200; i++) tick();
        perTick.push(((performance.now() - t0) / 200) * 1000);
      }
      out.tickUs = perTick;
      // A tick that finds the bar gone and mounts a new pair.
      document.getElementById('zv-alt-bar').remove();
      document.getElementById('zv-alt-edge').remove();
      const t0 = performance.now();
      tick();
      out.remountTickUs = (performance.now() - t0) * 1000;
      out.barsAfterRemount = document.querySelectorAll('#zv-alt-bar').length;
      return out;
    });
    await context.close();
    return { ...result, ...perLoad[0], later: perLoad.slice(1), pageErrors: errors.map((e) => String(e)) };
  } finally {
    await browser.close();
  }
}
