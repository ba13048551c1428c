
// Test-only page script: counts evaluations per document and reports each one to the
// fixture's report port, which stays up even when the service itself is down.
(function () {
  'use strict';
  const HOME_URL = '__HOME_URL__';
  const BLOCKED = '__BLOCKED_URL__';
  try {
    window.__zvE2eDoc = window.__zvE2eDoc || Math.random().toString(36).slice(2);
    window.__zvE2eEvaluations = (window.__zvE2eEvaluations || 0) + 1;
    const report = {
      kind: 'evaluation', doc: window.__zvE2eDoc, n: window.__zvE2eEvaluations,
      href: String(location.href), readyState: document.readyState,
      home: HOME_URL, blocked: BLOCKED,
    };
    const sink = 'https://' + new URL(HOME_URL).hostname + ':8444/e2e/report';
    fetch(sink, { method: 'POST', mode: 'no-cors', keepalive: true, body: JSON.stringify(report) })
      .catch(() => {});
  } catch (e) {
    console.warn('counting script failed', e);
  }
})();
