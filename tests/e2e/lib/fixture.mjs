// The hosted application played by a local HTTPS server: per-test pages at the service host
// on port 443, a report sink (POST or GET /e2e/report on 443 and on kReportPort), and a log
// of every request. Node built-ins only.
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';
import { waitUntil } from './wait.mjs';

export const kReportPort = 8444;
export const serviceHost = () => process.env.ZV_SERVICE_HOST;
export const serviceUrl = (p) => `https://${serviceHost()}${p}`;

// A page that tells the fixture it has loaded, with whatever extra script the test wants.
export function page({ title = 'fixture', body = '', script = '', style = '' } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>
<style>html,body{margin:0;height:100%}${style}</style>
<script>
window.zvReport = (kind, data) => fetch('/e2e/report', { method: 'POST', keepalive: true,
  body: JSON.stringify(Object.assign({ kind, href: location.href }, data || {})) }).catch(() => {});
addEventListener('load', () => zvReport('loaded', { title: document.title }));
</script>
<script>${script}</script></head><body>${body}</body></html>`;
}

// pages: path -> html text, or { status, type, headers, body }, or (req, res, url) => void.
export async function startFixture({ pages = {}, service = true } = {}) {
  const work = process.env.ZV_E2E_WORK;
  const tls = {
    key: fs.readFileSync(path.join(work, 'server.key')),
    cert: fs.readFileSync(path.join(work, 'server.crt')),
  };
  const requests = [];
  const reports = [];
  // How long the report sink waits before it answers: a slow service, for the benchmark.
  let reportDelayMs = 0;

  // Each connection's requests still waiting for their answer; none is an idle connection.
  const open = new Map();
  const handle = (req, res) => {
    open.set(req.socket, (open.get(req.socket) || 0) + 1);
    res.on('close', () => open.set(req.socket, open.get(req.socket) - 1));
    const url = new URL(req.url, `https://${req.headers.host || serviceHost()}`);
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const entry = { method: req.method, path: url.pathname, search: url.search,
                      headers: req.headers, port: req.socket.localPort, time: Date.now() };
      requests.push(entry);
      if (url.pathname === '/e2e/report') {
        const text = Buffer.concat(chunks).toString('utf8') || url.searchParams.get('data') || '{}';
        try { reports.push({ ...JSON.parse(text), time: Date.now() }); } catch { /* dropped */ }
        const answer = () => { res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }); res.end(); };
        return reportDelayMs ? void setTimeout(answer, reportDelayMs) : answer();
      }
      const found = pages[url.pathname];
      if (typeof found === 'function') return found(req, res, url);
      if (found === undefined) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        return res.end('not found');
      }
      const answer = typeof found === 'string' ? { body: found } : found;
      res.writeHead(answer.status || 200, { 'Content-Type': answer.type || 'text/html; charset=utf-8',
                                           'Cache-Control': 'no-store', ...(answer.headers || {}) });
      res.end(answer.body || '');
    });
  };

  const servers = [];
  const listen = (port) => new Promise((resolve, reject) => {
    const server = https.createServer(tls, handle);
    server.on('secureConnection', (socket) => {
      open.set(socket, 0);
      socket.on('close', () => open.delete(socket));
    });
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => { servers.push(server); resolve(); });
  });
  await listen(kReportPort);
  if (service) await listen(443);

  return {
    requests,
    reports,
    reportsOf: (kind) => reports.filter((r) => r.kind === kind),
    setReportDelay: (ms) => { reportDelayMs = ms; },
    waitForRequest: (p, opts = {}) =>
      waitUntil(() => requests.find((r) => r.path === p), { what: `request for ${p}`, ...opts }),
    waitForReport: (pred, opts = {}) =>
      waitUntil(() => reports.find(pred), { what: 'report', ...opts }),
    // Connections with no request waiting for its answer; the next request opens a new one.
    closeIdleConnections: () => {
      for (const [socket, waiting] of open) if (!waiting) socket.destroy();
    },
    async close() {
      await Promise.all(servers.map((s) => new Promise((resolve) => {
        s.close(() => resolve());
        s.closeAllConnections();
      })));
    },
  };
}
