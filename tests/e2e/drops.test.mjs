// Drops from another program go nowhere: no page listens for them, and a dropped file or
// address must not replace the operator's page. Dragging inside the page keeps working.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page, serviceUrl } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
const dragSource = () => path.join(path.dirname(process.env.ZV_COUNTING_APP), 'zv-e2e-drag-source');

const sources = [];
after(async () => {
  for (const s of sources) s.kill();
  await stopAll();
});

// The page: a drop zone on the right, a draggable ticket on the left; it reports drops it gets.
const home = page({ title: 'Inicio', style: `
  #ticket{position:absolute;left:40px;top:200px;width:120px;height:60px;background:#fc6}
  #zona{position:absolute;left:420px;top:150px;width:300px;height:200px;background:#6cf}`,
  body: '<div id="ticket" draggable="true">Ticket</div><div id="zona">Soltar aquí</div>',
  script: `addEventListener('load', () => {
    const zona = document.getElementById('zona');
    document.getElementById('ticket').addEventListener('dragstart', (e) => e.dataTransfer.setData('text/plain', 'ticket-7'));
    zona.addEventListener('dragover', (e) => e.preventDefault());
    zona.addEventListener('drop', (e) => { e.preventDefault(); zvReport('dropped', { data: e.dataTransfer.getData('text/plain') }); });
    zvReport('ready');
  });` });

async function start() {
  const fixture = await startFixture({ pages: { [kHome]: home, [`${kHome}/otra`]: page({ title: 'Otra' }) } });
  const profile = makeProfile();
  const app = launchApp({ profile, bus: await startBus(profile) });
  const main = await x.waitForWindow({ name: kTitle });
  await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000 });
  return { fixture, profile, app, main };
}

// Presses at one point, moves in steps to the other and lets go, as a hand does.
async function drag(from, to) {
  await x.mouseTo(...from);
  await x.mouseDown();
  for (let i = 1; i <= 10; ++i) {
    await x.mouseTo(Math.round(from[0] + ((to[0] - from[0]) * i) / 10), Math.round(from[1] + ((to[1] - from[1]) * i) / 10));
    await sleep(60);
  }
  await sleep(300);
  await x.mouseUp();
}

async function sourceWindow(title, uri) {
  const child = spawn(dragSource(), [title, uri], { env: process.env, stdio: 'ignore' });
  sources.push(child);
  const id = await x.waitForWindow({ name: title });
  await x.moveWindow(id, 1040, 40);
  await sleep(500);
  const g = await x.geometry(id);
  return { id, centre: [g.x + Math.floor(g.width / 2), g.y + Math.floor(g.height / 2)] };
}

test('a dropped file and a dropped address leave the document as it was', async () => {
  const s = await start();
  try {
    const note = path.join(s.profile.HOME, 'nota.html');
    fs.writeFileSync(note, '<title>Nota</title><p>dropped</p>');
    const g = await x.geometry(s.main);
    const onPage = [g.x + 200, g.y + 100];
    for (const uri of [`file://${note}`, serviceUrl(`${kHome}/otra`)]) {
      const source = await sourceWindow(`origen ${sources.length}`, uri);
      await drag(source.centre, onPage);
      await sleep(2000);
      assert.deepEqual(await x.findWindows({ name: kTitle }), [s.main], `the window after dropping ${uri}`);
    }
    assert.equal(s.fixture.reportsOf('loaded').length, 1, 'the page was not replaced');
    assert.deepEqual(s.fixture.requests.filter((r) => r.path === `${kHome}/otra`), [], 'the address was not followed');
    assert.deepEqual(s.fixture.reportsOf('dropped'), [], 'the page heard of no drop');
    assert.match(s.app.output(), /^drop: a drag from outside the window is refused$/m);
  } finally {
    await stopAll();
    await s.fixture.close();
    s.profile.remove();
  }
});

async function dragInside(s, g) {
  await drag([g.x + 100, g.y + 230], [g.x + 560, g.y + 250]);
  return s.fixture.waitForReport((r) => r.kind === 'dropped', { timeout: 10000, what: 'the drop inside the page' });
}

test('a page with a drop zone still receives a drop made inside it', async () => {
  const s = await start();
  try {
    const g = await x.geometry(s.main);
    const report = await dragInside(s, g);
    assert.equal(report.data, 'ticket-7');
  } finally {
    await stopAll();
    await s.fixture.close();
    s.profile.remove();
  }
});
