// The page's own questions (alert, confirm, prompt) in the shell's dialogs, owned by the window:
// the page hears what the operator answered.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { sleep, waitUntil } from './lib/wait.mjs';

const kTitle = 'Zorvenda Restaurant';
const kHome = '/zorvendarestaurantapp';
const kDialog = 'Mensaje de la página';

after(stopAll);

// Asks each question in turn on a key, and reports each answer.
const asking = page({ title: 'Inicio', script: `
  const questions = [
    () => confirm('¿Anular el pedido?'),
    () => confirm('¿Anular el pedido?'),
    () => prompt('Mesa', '1'),
    () => alert('Pedido enviado'),
  ];
  let next = 0;
  addEventListener('keydown', (e) => {
    if (e.key !== 'q' || next >= questions.length) return;
    const n = next++;
    setTimeout(() => {
      const value = questions[n]();
      zvReport('answer', { n, value: value === undefined ? 'none' : value });
    }, 0);
  });
  addEventListener('load', () => zvReport('ready'));` });

function transientFor(id) {
  const out = execFileSync('xprop', ['-id', String(id), 'WM_TRANSIENT_FOR']).toString();
  return Number((out.match(/0x[0-9a-f]+/i) || [])[0]);
}

test('confirm, prompt and alert are answered in the shell dialog over the window', async () => {
  const fixture = await startFixture({ pages: { [kHome]: asking } });
  const profile = makeProfile();
  try {
    launchApp({ profile, bus: await startBus(profile) });
    const main = await x.waitForWindow({ name: kTitle });
    await fixture.waitForReport((r) => r.kind === 'ready', { timeout: 30000 });
    const answers = [];
    // Escape is "Cancelar", Enter "Aceptar"; the prompt gets new text first.
    for (const [n, keys] of [[0, ['Escape']], [1, ['Return']], [2, ['ctrl+a', 'm', 'e', 's', 'a', 'space', '4', 'Return']], [3, ['Return']]]) {
      await x.activate(main);
      await x.key('q');
      const dialog = await x.waitForWindow({ name: kDialog }, 10000);
      assert.equal(transientFor(dialog), main, 'the dialog belongs to the window');
      if (n === 0) await x.screenshot(`${process.env.ZV_E2E_ARTIFACTS}/dialog-confirm.png`);
      await x.activate(dialog);
      for (const k of keys) await x.key(k);
      const answer = await fixture.waitForReport((r) => r.kind === 'answer' && r.n === n, { timeout: 10000 });
      answers.push(answer.value);
      await waitUntil(async () => (await x.findWindows({ name: kDialog })).length === 0, { timeout: 5000, what: 'the dialog closed' });
      await sleep(200);
    }
    assert.deepEqual(answers, [false, true, 'mesa 4', 'none']);
  } finally {
    await stopAll();
    await fixture.close();
    profile.remove();
  }
});
