
// Test-only page script: counts evaluations per document and reports each one to the
// fixture's report port, which stays up even when the service itself is down.
(function () {
  'use strict';
  const HOME_URL = '__HOME_URL__';
  const BLOCKED = '__BLOCKED_URL__';
  try {
    window.__zvE2eDoc = window.__zvE2eDoc || Math.random().toString(36).slice(2);
    window.__zvE2eEvaluations = (window.__zvE2eEvaluations || 0) + 1;
    // What the document says, and where its first button is, for tests of pages the shell
    // shows itself.
    const seen = () => {
      const button = document.querySelector('button');
      const r = button && button.getBoundingClientRect();
      return { title: document.title, text: document.body ? document.body.innerText.slice(0, 600) : '',
               button: r ? { label: button.textContent, x: r.x, y: r.y, width: r.width, height: r.height } : null };
    };
    const report = Object.assign({
      kind: 'evaluation', doc: window.__zvE2eDoc, n: window.__zvE2eEvaluations,
      href: String(location.href), readyState: document.readyState,
      home: HOME_URL, blocked: BLOCKED,
    }, seen());
    const sink = 'https://' + new URL(HOME_URL).hostname + ':8444/e2e/report';
    const send = (data) => fetch(sink, { method: 'POST', mode: 'no-cors', keepalive: true,
                                         body: JSON.stringify(data) }).catch(() => {});
    send(report);
    if (document.readyState === 'complete' && !window.__zvE2eLater) {
      window.__zvE2eLater = true;
      setTimeout(() => send(Object.assign({ kind: 'later', doc: window.__zvE2eDoc,
                                            href: String(location.href) }, seen())), 2500);
    }
  } catch (e) {
    console.warn('counting script failed', e);
  }
})();
