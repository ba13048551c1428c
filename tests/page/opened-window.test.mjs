// The page script in a window a page opened: the navigation guard without the quick-menu bar.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  BLOCKED_URL,
  HOME_URL,
  OPENED_PAGE_SCRIPT,
  PAGE_SCRIPT,
  barState,
  launchBrowser,
  openPage,
  untilUrl,
} from './lib/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the two scripts differ only in the quick-menu switch', () => {
  assert.notEqual(OPENED_PAGE_SCRIPT, PAGE_SCRIPT);
  assert.equal(OPENED_PAGE_SCRIPT.replace("'off' !== 'off'", "'__QUICK_MENU__' !== 'off'"), PAGE_SCRIPT);
});

test('no bar, no strip, no style: not at load, not after the watchdog, not on Alt', async () => {
  const { context, page, errors } = await openPage(browser, {
    script: OPENED_PAGE_SCRIPT,
    frozenClock: true,
  });
  try {
    await page.goto(`${HOME_URL}/ticket/12`);
    await page.evaluate(OPENED_PAGE_SCRIPT);
    await page.clock.runFor(5000);
    await page.keyboard.press('Alt');
    const state = await barState(page);
    assert.deepEqual([state.bars, state.edges, state.styles], [0, 0, 0]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a blocked address still goes to the home URL', async () => {
  const { context, page } = await openPage(browser, { script: OPENED_PAGE_SCRIPT });
  try {
    await page.goto(BLOCKED_URL, { waitUntil: 'commit' });
    await untilUrl(page, HOME_URL);
  } finally {
    await context.close();
  }
});
