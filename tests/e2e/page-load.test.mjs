// Page-load notifications as the page script sees them, through a test build whose page
// script reports every evaluation: once at start-up, then twice in every document (at commit
// and at finish), error pages included.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll, countingAppPath } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

after(stopAll);

const evaluations = (fixture) => fixture.reportsOf('evaluation');
const byDoc = (reports) => {
  const docs = new Map();
  for (const r of reports) docs.set(r.doc, [...(docs.get(r.doc) || []), r]);
  return docs;
};

test('the page script runs once at start-up and twice per document, error pages too', async () => {
  const slowBody = (req, res) => {
    // Streams the body slowly so the commit-time evaluation lands before the load finishes.
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.write(page({ title: 'lento', body: '<p>uno</p>' }).replace('</body></html>', '') +
              `<!-- ${'padding '.repeat(2048)} -->`);
    setTimeout(() => res.end(`<a id="next" href="/e2e/second">next</a>
      <script>addEventListener('load', () => setTimeout(() => next.click(), 300))</script></body></html>`), 600);
  };
  const fixture = await startFixture({ pages: {
    '/zorvendarestaurantapp': slowBody,
    '/e2e/second': page({ title: 'second', script: `addEventListener('load', () =>
      setTimeout(() => location.assign('https://127.0.0.1:4431/e2e/refused'), 300))` }),
  } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile), binary: countingAppPath() });

    // Home (streamed slowly) follows its link to /e2e/second, which goes on to a refused port
    // on another host (so the shell's outage retries, which are for the service host, stay out);
    // wait until WebKit's error page has had its finished evaluation, then for stragglers.
    const homeUrl = serviceUrl('/zorvendarestaurantapp');
    const seen = (pred) => evaluations(fixture).find(pred);
    await waitUntil(() => seen((r) => r.href === serviceUrl('/e2e/second')),
                    { what: 'second page', timeout: 20000 });
    const secondDoc = seen((r) => r.href === serviceUrl('/e2e/second')).doc;
    const startupDoc = seen((r) => r.href === 'about:blank').doc;
    const errorPage = await waitUntil(() => seen((r) => r.href === 'about:blank' && r.doc !== startupDoc && r.n === 2),
                                      { what: 'error page finished evaluation', timeout: 20000 });
    await sleep(1000);

    const docs = byDoc(evaluations(fixture));
    const ns = (doc) => (docs.get(doc) || []).map((r) => r.n).sort();
    const homeReports = [...docs.values()].find((list) => list[0].href === homeUrl)
      .sort((a, b) => a.n - b.n);
    assert.equal(docs.size, 4, `documents: ${JSON.stringify([...docs.keys()])}`);
    // Start-up: once, in the web view's first document, before the home page replaced it.
    assert.deepEqual(ns(startupDoc), [1]);
    // Home: at commit (the body still streaming, so the new document, not the old one) and at finish.
    assert.deepEqual(homeReports.map((r) => r.n), [1, 2]);
    assert.equal(homeReports[0].readyState, 'loading');
    assert.equal(homeReports[1].readyState, 'complete');
    assert.equal(homeReports[0].home, homeUrl, 'placeholders filled');
    assert.equal(homeReports[0].blocked, serviceUrl('/cambiarusuario'));
    // Second page: its two, plus the failed load's finished call, which never had a document
    // of its own and so runs in the one on show.
    assert.deepEqual(ns(secondDoc), [1, 2, 3]);
    // The error page is a document of its own and gets both.
    assert.deepEqual(ns(errorPage.doc), [1, 2]);
    assert.ok(app.running(), 'still running after a failed load');
    await x.screenshot(path.join(process.env.ZV_E2E_ARTIFACTS, 'error-page.png'));
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

test('an unreachable service shows the error page; the shell keeps running and evaluating', async () => {
  const fixture = await startFixture({ service: false });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile), binary: countingAppPath() });
    const win = await x.waitForWindow({ name: 'Zorvenda Restaurant' });
    // Two documents: the first one (start-up evaluation, then the failed load's finished call)
    // and the engine's error page with its own two.
    await waitUntil(() => byDoc(evaluations(fixture)).size === 2 &&
                          evaluations(fixture).filter((r) => r.n === 2).length === 2,
                    { what: 'evaluations in the first document and the error page', timeout: 20000 })
      .catch((e) => { console.log(JSON.stringify(evaluations(fixture))); throw e; });
    await sleep(1000);
    const docs = [...byDoc(evaluations(fixture)).values()];
    assert.equal(docs.length, 2);
    for (const list of docs) assert.deepEqual(list.map((r) => r.n).sort(), [1, 2]);
    await x.screenshot(path.join(process.env.ZV_E2E_ARTIFACTS, 'service-unreachable.png'));
    assert.ok(app.running(), 'the shell keeps running');
    assert.ok((await x.findWindows({ name: 'Zorvenda Restaurant' })).includes(win));
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
