// A ticket printed from a hidden frame: the page waits while the print dialog is up, which is
// not a hang, so the shell never asks "La página no responde" over it, however long the
// operator takes; once it is answered, a page that spins is asked about again.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
const kQuestion = 'La página no responde';

after(stopAll);

const printer = page({ title: 'Inicio', body: '<input id="pedido">', script: `
  addEventListener('load', () => {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.srcdoc = '<!doctype html><title>Ticket</title><p>Mesa 4: 2 cafés</p>';
    frame.onload = () => zvReport('ready');
    document.body.append(frame);
    // The operator's key prints, as a "Imprimir" button does: the engine waits for the page to
    // take the key, and the page waits for the dialog.
    addEventListener('keydown', () => {
      zvReport('printing');
      frame.contentWindow.print();
      zvReport('printed');
      // Afterwards the page hangs on the next key: the wait is back.
      setTimeout(() => addEventListener('keydown', () => { for (;;) {} }), 100);
    }, { once: true });
  });` });

test('a frame print left open 25 s with input sent meanwhile brings no question', async () => {
  const fixture = await startFixture({ pages: { [kHome]: printer } });
  const profile = makeProfile();
  try {
    const app = launchApp({ profile, bus: await startBus(profile) });
    const main = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000 });
    await sleep(500);
    await x.activate(main);
    await x.key('p');
    await fixture.waitForReport((r) => r.kind === 'printing', { timeout: 10000 });
    const print = await x.waitForWindow({ name: 'Print' }, 15000);
    const shown = Date.now();
    let asked = false;
    while (Date.now() - shown < 25000) {
      // The operator taps the page behind the dialog, as on a screen that seems frozen.
      await x.key('--window', String(main), 'space').catch(() => {});
      await x.clickAt(...(await corner(main)));
      if ((await x.findWindows({ name: kQuestion })).length) asked = true;
      await sleep(1000);
    }
    assert.equal(asked, false, 'the hang question came over the print dialog');
    assert.deepEqual(await x.findWindows({ name: 'Print' }), [print], 'the print dialog is still up');
    await x.activate(print);
    await x.key('Escape');
    await fixture.waitForReport((r) => r.kind === 'printed', { timeout: 10000 });
    assert.match(app.output(), /^recovery: the engine shows a dialog; the hang wait pauses until it is answered$/m);
    await sleep(3000);
    assert.deepEqual(await x.findWindows({ name: kQuestion }), []);
    assert.ok(app.running());

    // Once answered, a page that spins is asked about again.
    await x.activate(main);
    await x.key('space');
    await x.waitForWindow({ name: kQuestion }, 30000);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});

// A point of the window the dialog over its middle leaves free.
async function corner(id) {
  const g = await x.geometry(id);
  return [g.x + 20, g.y + g.height - 20];
}
