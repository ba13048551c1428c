// The local content origin in the real window: the splash page with its policy header and
// nonce, the files without a header, and no policy from the shell on hosted pages. Runs the
// probe build (fixtures/local_content), whose page script walks the window through the origin.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startFixture, page } from './lib/fixture.mjs';
import { makeProfile, startBus, launchApp, stopAll } from './lib/app.mjs';
import * as x from './lib/x11.mjs';
import { waitUntil } from './lib/wait.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const dist = (f) => fs.readFileSync(path.join(root, 'dist', f));
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const probeApp = () => process.env.ZV_LOCAL_PROBE_APP ||
  path.join(path.dirname(process.env.ZV_COUNTING_APP), 'zv-e2e-local-probe');

const kDirectives = {
  'connect-src': "https: wss: ipc: http://ipc.localhost",
  'script-src': "'self' https: 'unsafe-eval'",
  'default-src': "'self' https: asset: customprotocol:",
  'font-src': "'self' https:",
  'img-src': "'self' https: asset: data: blob:",
  'style-src': "'self' https: 'unsafe-inline'",
};

function parsePolicy(header) {
  const map = {};
  for (const entry of header.split('; ')) {
    const space = entry.indexOf(' ');
    map[entry.slice(0, space)] = entry.slice(space + 1);
  }
  return map;
}

// The policy must be the six configured directives, style-src with exactly one added nonce.
function nonceOf(header) {
  assert.equal(header.split('; ').length, 6, header);
  const policy = parsePolicy(header);
  assert.deepEqual(Object.keys(policy).sort(), Object.keys(kDirectives).sort());
  for (const [name, sources] of Object.entries(kDirectives)) {
    if (name !== 'style-src') assert.equal(policy[name], sources, name);
  }
  const m = policy['style-src'].match(/^'self' https: 'unsafe-inline' 'nonce-([0-9]{1,20})'$/);
  assert.ok(m, `style-src: ${policy['style-src']}`);
  assert.ok(BigInt(m[1]) < 2n ** 64n);
  return m[1];
}

after(stopAll);

test('local origin: splash page with its nonce and policy, files without one, hosted pages untouched',
  async () => {
    assert.ok(fs.existsSync(probeApp()), `no probe build at ${probeApp()}`);
    const fixture = await startFixture({
      pages: { '/zorvendarestaurantapp': page({ title: 'Inicio', body: '<h1>Inicio</h1>' }) },
    });
    const profile = makeProfile();
    try {
      const bus = await startBus(profile);
      const app = launchApp({ profile, bus, binary: probeApp() });
      const win = await x.waitForWindow({ pid: app.pid, name: 'Zorvenda Restaurant' }, 40000);

      // Hosted page: its own inline scripts run, so the shell sent it no policy.
      await fixture.waitForReport((r) => r.kind === 'loaded', { what: 'home page', timeout: 20000 });
      const hosted = await fixture.waitForReport((r) => r.kind === 'hosted', { what: 'hosted probe' });
      assert.equal(hosted.inlineRan, true);
      assert.deepEqual(hosted.violations, []);

      // Each file opened in the window, with the type it was sent with.
      const opened = await waitUntil(() => {
        const got = fixture.reportsOf('file');
        return got.length >= 4 && got;
      }, { what: 'the four files opened', timeout: 20000 });
      assert.deepEqual(opened.map((f) => [f.path, f.contentType]), [
        ['/logo.svg', 'image/svg+xml'],
        ['/fondo.png', 'image/png'],
        ['/assets/fondo-BIBXPHQa.png', 'image/png'],
        ['/favicon.ico', 'image/vnd.microsoft.icon'],
      ]);

      // Every path fetched from one of those documents: the bytes, and the header only on pages.
      const { files } = opened[0];
      const picture = sha256(dist('fondo.png'));
      const expected = {
        '/fondo.png': picture,
        '/assets/fondo-BIBXPHQa.png': picture,
        '/logo.svg': sha256(dist('logo.svg')),
        '/favicon.ico': sha256(dist('favicon.ico')),
      };
      for (const [p, digest] of Object.entries(expected)) {
        const f = files[p];
        assert.equal(f.status, 200, `${p}: ${JSON.stringify(f)}`);
        assert.equal(f.sha256, digest, p);
        assert.equal(f.csp, null, `${p} carries a policy`);
      }
      const pageNonces = [];
      for (const p of ['/', '/index.html', '/icono.svg', '/fondo', 'zvapp://localhost']) {
        const f = files[p];
        assert.equal(f.status, 200, `${p}: ${JSON.stringify(f)}`);
        assert.ok(f.csp, `${p} has no policy header`);
        const nonce = nonceOf(f.csp);
        assert.equal(f.text, dist('index.html').toString('utf8').replace('__SHELL_STYLE_NONCE__', nonce), p);
        pageNonces.push(nonce);
      }
      assert.equal(new Set(pageNonces).size, pageNonces.length, `nonces repeat: ${pageNonces}`);
      const types = { '/fondo.png': 'image/png', '/assets/fondo-BIBXPHQa.png': 'image/png',
                      '/logo.svg': 'image/svg+xml', '/favicon.ico': 'image/vnd.microsoft.icon',
                      '/': 'text/html', '/index.html': 'text/html', '/icono.svg': 'text/html',
                      '/fondo': 'text/html' };
      for (const [p, type] of Object.entries(types)) assert.equal(files[p].type, type, `${p}: Content-Type`);
      for (const f of Object.values(files)) {
        const extra = f.headers.filter((h) => !['content-type', 'content-length', 'content-security-policy'].includes(h));
        assert.deepEqual(extra, [], 'extra response headers');
      }

      // The splash page as the window shows it, loaded four times by different paths (the
      // last with none at all, not even the slash).
      const splashes = await waitUntil(() => {
        const got = fixture.reportsOf('splash');
        return got.length >= 4 && got;
      }, { what: 'four splash loads', timeout: 30000 });
      const nonces = [];
      for (const s of splashes) {
        assert.ok(s.violations.length > 0, `${s.path}: no policy in force`);
        const nonce = nonceOf(s.violations[0].policy);
        assert.equal(s.styleNonce, nonce, `${s.path}: style element nonce`);
        // With a nonce in style-src the inline style applies only if the nonce matched.
        assert.match(s.background, /\/assets\/fondo-BIBXPHQa\.png/);
        assert.equal(s.backgroundSize, 'cover');
        assert.equal(s.bodyMargin, '0px');
        assert.deepEqual(s.box, { x: 0, y: 0, width: s.viewport.width, height: s.viewport.height });
        assert.equal(s.contentType, 'text/html');
        assert.equal(s.lang, 'es');
        assert.equal(s.title, 'Zorvenda Tienda');
        assert.deepEqual(s.head, ['meta', 'link', 'meta', 'meta', 'meta', 'title', 'style']);
        assert.equal(s.scripts, 0);
        nonces.push(nonce);
      }
      assert.deepEqual(splashes.map((s) => s.path), ['/', '/index.html', '/fondo', '']);
      assert.equal(new Set(nonces).size, 4, `loads share a nonce: ${nonces}`);

      // The picture covers the window: sample flat areas of the artwork where cover scaling puts them.
      const g = await x.geometry(win);
      const scale = Math.max(g.width / 1680, g.height / 1050);
      const at = (px, py) => [Math.round(g.x + (g.width - 1680 * scale) / 2 + px * scale),
                              Math.round(g.y + (g.height - 1050 * scale) / 2 + py * scale)];
      const samples = [
        [[700, 40], [15, 17, 22]],     // top bar
        [[1160, 930], [79, 157, 105]], // the green button, left of its label
        [[1365, 640], [31, 35, 44]],   // ticket panel
        [[1000, 1000], [23, 26, 33]],  // page background
        [[8, 60], [15, 17, 22]],       // left edge: no margin
      ];
      const shot = path.join(process.env.ZV_E2E_ARTIFACTS, 'local-content-splash.png');
      let misses = [];
      const filled = await waitUntil(async () => {
        await x.screenshot(shot);
        misses = [];
        for (const [[px, py], rgb] of samples) {
          const [sx, sy] = at(px, py);
          const got = await x.pixel(shot, sx, sy);
          if (got.some((v, i) => Math.abs(v - rgb[i]) > 8)) misses.push({ at: [sx, sy], got, want: rgb });
        }
        return misses.length === 0;
      }, { what: 'the picture filling the window', timeout: 20000, interval: 500 }).catch(() => false);
      assert.ok(filled, `window ${JSON.stringify(g)}, screenshot ${shot}: ${JSON.stringify(misses)}`);
      await app.stop();
    } finally {
      await stopAll();
      await fixture.close();
      profile.remove();
    }
  });
