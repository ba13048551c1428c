
(function () {
  'use strict';

  const HOME_URL = '__HOME_URL__';
  const BLOCKED = '__BLOCKED_URL__';
  const BLOCKED_PREFIXES = ['https://@SERVICE_HOST@/'];

  const WATCHDOG_MS = 1200;
  const FLASH_MS = 900;
  const EDGE_LEAVE_MS = 400;
  const BAR_LEAVE_MS = 200;
  const CLEARING_WAIT_MS = 15000;
  const HOME_REQUEST_WAIT_MS = 10000;

  const STYLE_TEXT = [
    '#zv-alt-edge{position:fixed;top:0;left:0;right:0;height:4px;z-index:2147483645}',
    '#zv-alt-bar{position:fixed;top:8px;left:50%;transform:translateX(-50%);height:38px;' +
      'display:flex;align-items:center;gap:12px;padding:0 10px;' +
      'background:rgba(20,20,20,0.92);color:#fff;' +
      "font-family:system-ui, -apple-system, 'Segoe UI', Arial, sans-serif;" +
      'font-size:13px;line-height:1;z-index:2147483646;opacity:0;pointer-events:none;' +
      'transition:opacity .12s ease-in-out;backdrop-filter:blur(4px);' +
      'border:1px solid rgba(255,255,255,.12);border-radius:10px;' +
      'box-shadow:0 8px 24px rgba(0,0,0,.25)}',
    '#zv-alt-bar.zv-visible{opacity:1;pointer-events:auto}',
    '.zv-btn{appearance:none;background:transparent;color:#fff;border:0;padding:8px 10px;' +
      'border-radius:8px;cursor:pointer;transition:background .12s;user-select:none;' +
      'white-space:nowrap}',
    '.zv-btn:hover{background:rgba(255,255,255,.14)}',
    '.zv-sep{width:1px;height:20px;background:rgba(255,255,255,.14);margin:0 2px}',
    '.zv-btn[data-act="abrir"],.zv-btn[data-act="devtools"]{display:none !important}',
  ].join('\n');

  // null marks a divider.
  const BAR_ITEMS = [
    ['inicio', 'Inicio'],
    ['abrir', 'Abrir…'],
    null,
    ['borrar_cache', 'Borrar caché…'],
    ['devtools', 'DevTools'],
    null,
    ['salir', 'Salir'],
  ];

  function warn(...args) {
    try {
      console.warn(...args);
    } catch (_) {
      // A page that broke its console gets no warning.
    }
  }

  // ---- Navigation guard ----

  // One request for the home URL per document while the first may still be on its way: each
  // later evaluation, tick or history call would cancel it and start it again, so a slow home
  // page would never arrive, and the engines keep every cancelled navigation for the life of
  // the window. A document still here after the wait asks again. The time is kept on the
  // window, where every evaluation in this document finds it.
  function goHome() {
    const now = performance.now();
    const last = window.__zvHomeRequestedAt;
    if (typeof last === 'number' && now >= last && now - last < HOME_REQUEST_WAIT_MS) return;
    window.__zvHomeRequestedAt = now;
    location.replace(HOME_URL);
  }

  // True when the page was asked to go to the home URL. Never throws.
  function redirectIfBlocked(href) {
    try {
      const url = href || location.href;
      if (url === BLOCKED || url.startsWith(BLOCKED + '?') || url.startsWith(BLOCKED + '#')) {
        goHome();
        return true;
      }
      for (const prefix of BLOCKED_PREFIXES) {
        const hit =
          url === prefix ||
          url.startsWith(prefix + '/') ||
          url.startsWith(prefix + '?') ||
          url.startsWith(prefix + '#');
        if (hit && url !== HOME_URL) {
          goHome();
          return true;
        }
      }
    } catch (_) {
      // Leave the page where it is.
    }
    return false;
  }

  function announceLocationChange() {
    try {
      window.dispatchEvent(new Event('zv-location-check'));
    } catch (_) {
      // The direct check has already run.
    }
  }

  // Wraps whatever the page holds now (the browser's function or the page's own), so a
  // second evaluation nests one more harmless layer.
  function wrapHistoryMethod(name) {
    try {
      const h = window.history;
      const original = h[name];
      if (typeof original !== 'function') return;
      h[name] = function (...args) {
        // The page's own errors must reach it unchanged, so this call is not guarded.
        const result = Reflect.apply(original, this, args);
        redirectIfBlocked(location.href);
        announceLocationChange();
        return result;
      };
    } catch (_) {
      // A frozen or replaced history stays as the page made it.
    }
  }

  function hookHistory() {
    wrapHistoryMethod('pushState');
    wrapHistoryMethod('replaceState');
    try {
      window.addEventListener('popstate', () => {
        redirectIfBlocked(location.href);
        announceLocationChange();
      });
    } catch (_) {
      // The watchdog still checks the address.
    }
  }

  if (redirectIfBlocked(location.href)) return;
  hookHistory();

  // ---- Quick-menu bar ----

  // Set on the strip and the bar by mountMenu. A page that rebuilds its body from its own
  // markup makes copies with the same ids but neither this property nor the handlers.
  const MOUNTED = 'zvAltMenuMounted';

  // Copies under the same id go too.
  function removeBarAndStrip() {
    try {
      for (const bar of document.querySelectorAll('#zv-alt-bar')) bar.remove();
    } catch (_) {}
    try {
      for (const edge of document.querySelectorAll('#zv-alt-edge')) edge.remove();
    } catch (_) {}
  }

  function isOnlyMounted(id) {
    const found = document.querySelectorAll('#' + id);
    return found.length === 1 && found[0][MOUNTED] === true;
  }

  // A later evaluation in the same document replaces the bar of the earlier one.
  function removeEarlierCopies() {
    removeBarAndStrip();
    try {
      delete window.zvAltMenuAlive;
    } catch (_) {}
  }

  function makeBarItem(item) {
    if (item === null) {
      const sep = document.createElement('div');
      sep.className = 'zv-sep';
      return sep;
    }
    const button = document.createElement('button');
    button.className = 'zv-btn';
    button.setAttribute('data-act', item[0]);
    button.textContent = item[1];
    return button;
  }

  // Once per document: a later mount finds the sheet already there.
  function addStyle() {
    if (document.getElementById('zv-alt-style')) return;
    const style = document.createElement('style');
    style.id = 'zv-alt-style';
    style.textContent = STYLE_TEXT;
    document.documentElement.appendChild(style);
  }

  // The strip along the top of the window that brings the bar up.
  function addEdge() {
    const edge = document.createElement('div');
    edge.id = 'zv-alt-edge';
    edge[MOUNTED] = true;
    document.body.appendChild(edge);
    return edge;
  }

  function addBar() {
    const bar = document.createElement('div');
    bar.id = 'zv-alt-bar';
    bar[MOUNTED] = true;
    for (const item of BAR_ITEMS) bar.appendChild(makeBarItem(item));
    document.body.appendChild(bar);
    return bar;
  }

  // While hidden the bar is inert: transparent buttons must not take Tab, Enter or a click
  // meant for the page. The fade-out still plays.
  function showBar(bar) {
    bar.classList.add('zv-visible');
    bar.inert = false;
  }

  function hideBar(bar) {
    bar.classList.remove('zv-visible');
    bar.inert = true;
  }

  // The strip shows the bar; leaving the strip or the bar hides it a little later, unless
  // the pointer comes back first.
  function watchHover(edge, bar) {
    let hideTimer = null;
    const cancelHide = () => {
      if (hideTimer !== null) clearTimeout(hideTimer);
      hideTimer = null;
    };
    const hideAfter = (ms) => {
      cancelHide();
      hideTimer = setTimeout(() => {
        hideTimer = null;
        hideBar(bar);
      }, ms);
    };
    edge.addEventListener('mouseenter', () => {
      cancelHide();
      showBar(bar);
    });
    bar.addEventListener('mouseleave', () => hideAfter(BAR_LEAVE_MS));
    edge.addEventListener('mouseleave', () => hideAfter(EDGE_LEAVE_MS));
  }

  // Alt alone shows or hides the bar, and a window that loses focus hides it. Capture phase,
  // so the bar answers before the page's own handlers; the key is left to the page and the
  // browser.
  function watchKeys(bar) {
    window.addEventListener(
      'keydown',
      (event) => {
        if (event.key === 'Alt' && !event.ctrlKey && !event.shiftKey && !event.metaKey) {
          if (bar.classList.contains('zv-visible')) hideBar(bar);
          else showBar(bar);
        }
      },
      true,
    );
    window.addEventListener('blur', () => hideBar(bar));
  }

  // Not guarded: a missing body fails here after the flag is set, and the watchdog, which
  // clears the flag first, mounts the bar on a later tick.
  function mountMenu() {
    if (window.zvAltMenuAlive) return;
    window.zvAltMenuAlive = true;
    addStyle();
    const edge = addEdge();
    const bar = addBar();
    // The flash timer is independent of the hover's hide timer; nothing cancels it.
    showBar(bar);
    setTimeout(() => hideBar(bar), FLASH_MS);
    watchHover(edge, bar);
    installCommands(bar);
    watchKeys(bar);
  }

  // ---- Quick-menu actions ----

  function installCommands(bar) {
    bar.addEventListener('click', async (event) => {
      const target = event.target;
      const button =
        target && typeof target.closest === 'function' ? target.closest('button.zv-btn') : null;
      if (!button || !bar.contains(button)) return;
      const act = button.getAttribute('data-act');
      try {
        await runCommand(act);
      } catch (err) {
        warn('Acción falló:', act, err);
      }
    });
  }

  async function runCommand(act) {
    switch (act) {
      case 'inicio':
        // An ordinary navigation, so Back returns to where the operator was.
        location.href = HOME_URL;
        break;
      case 'abrir':
        console.log('[Menú] Abrir…');
        break;
      case 'borrar_cache':
        await clearLocalData();
        break;
      case 'devtools':
        await toggleDevtools();
        break;
      case 'salir':
        await closeWindow();
        break;
      default:
        break;
    }
  }

  function showClearingOverlay() {
    const overlay = document.createElement('div');
    overlay.id = 'zv-clearing-overlay';
    Object.assign(overlay.style, {
      position: 'fixed',
      inset: '0',
      background: 'rgba(0,0,0,0.35)',
      display: 'flex',
      alignItems: 'center',
      justifyContent: 'center',
      zIndex: '2147483647',
      backdropFilter: 'blur(2px)',
    });
    const panel = document.createElement('div');
    panel.style.cssText =
      'background:#111;color:#fff;padding:20px 24px;border-radius:12px;' +
      'font-family:system-ui,Segoe UI,Arial,sans-serif;box-shadow:0 10px 30px rgba(0,0,0,.3);' +
      'min-width:280px;text-align:center';
    const title = document.createElement('div');
    title.style.cssText = 'font-size:18px;font-weight:700;margin-bottom:6px';
    title.textContent = 'Borrando caché…';
    const subtitle = document.createElement('div');
    subtitle.style.cssText = 'opacity:.85';
    subtitle.textContent = 'No cierres la ventana';
    panel.appendChild(title);
    panel.appendChild(subtitle);
    overlay.appendChild(panel);
    document.body.appendChild(overlay);
  }

  // Success, error and "blocked" all count as done: a database the page holds open must
  // not hold up the reload that closes it.
  function deleteDatabase(info) {
    return new Promise((resolve) => {
      try {
        if (!info || !info.name) {
          resolve();
          return;
        }
        const request = indexedDB.deleteDatabase(info.name);
        request.onsuccess = () => resolve();
        request.onerror = () => resolve();
        request.onblocked = () => resolve();
      } catch (_) {
        resolve();
      }
    });
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The stores whose clearing answers later, in order, each step with its own guard.
  async function clearLaterStores() {
    try {
      if ('caches' in window) {
        const names = await caches.keys();
        await Promise.allSettled(names.map((name) => caches.delete(name)));
      }
    } catch (_) {}
    try {
      if ('serviceWorker' in navigator) {
        const registrations = await navigator.serviceWorker.getRegistrations();
        await Promise.allSettled(registrations.map((r) => r.unregister()));
      }
    } catch (_) {}
    try {
      if (window.indexedDB && typeof indexedDB.databases === 'function') {
        const databases = await indexedDB.databases();
        await Promise.all(databases.map(deleteDatabase));
      }
    } catch (_) {}
  }

  // True once `work` has settled, false when it has not within CLEARING_WAIT_MS: a storage
  // call that never answers must not leave the overlay over the page for good.
  function settlesInTime(work) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), CLEARING_WAIT_MS);
      work.then(() => {
        clearTimeout(timer);
        resolve(true);
      });
    });
  }

  function removeClearingOverlay() {
    try {
      const overlay = document.getElementById('zv-clearing-overlay');
      if (overlay) overlay.remove();
    } catch (_) {}
  }

  // Every storage step has its own guard; the overlay, the pause and the alert do not, and
  // whatever happens the page is reloaded.
  async function clearLocalData() {
    try {
      showClearingOverlay();
      try {
        localStorage.clear();
      } catch (_) {}
      try {
        sessionStorage.clear();
      } catch (_) {}
      if (await settlesInTime(clearLaterStores())) {
        await sleep(250);
      } else {
        // Given up: the page is the operator's again, and the console says so as it does
        // for any failed command.
        removeClearingOverlay();
        warn('Acción falló:', 'borrar_cache', new Error('el almacenamiento no respondió en 15 s'));
      }
      alert('Caché local borrada. Se recargará.');
    } finally {
      removeClearingOverlay();
      location.reload();
    }
  }

  // The shell may answer with a value or a promise; a refusal arrives as a rejection.
  async function currentWebviewWindow() {
    const shellApi = window.__ZV_SHELL__;
    const windows = shellApi && shellApi.webviewWindow;
    if (!windows || typeof windows.getCurrentWebviewWindow !== 'function') return null;
    return (await windows.getCurrentWebviewWindow()) || null;
  }

  async function toggleDevtools() {
    try {
      const win = await currentWebviewWindow();
      if (!win) return;
      if (await win.isDevtoolsOpen()) {
        await win.closeDevtools();
      } else {
        await win.openDevtools();
      }
    } catch (err) {
      warn('DevTools error:', err);
    }
  }

  async function closeWindow() {
    try {
      const win = await currentWebviewWindow();
      if (win) await win.close();
    } catch (_) {
      // The shell refuses this in the hosted application; nothing to tell the operator.
    }
  }

  // ---- Start-up ----

  removeEarlierCopies();

  if (document.readyState === 'loading') {
    try {
      document.addEventListener('DOMContentLoaded', mountMenu, { once: true });
    } catch (_) {}
  } else {
    mountMenu();
  }

  function watchdogTick() {
    if (redirectIfBlocked(location.href)) return;
    try {
      if (isOnlyMounted('zv-alt-bar') && isOnlyMounted('zv-alt-edge')) return;
    } catch (_) {
      return;
    }
    try {
      window.zvAltMenuAlive = false;
      // The half the page left behind and any copies go too, so the document never holds
      // two bars or two strips under one id.
      removeBarAndStrip();
      mountMenu();
    } catch (_) {
      // No body yet, or the page is in the way; the next tick tries again.
    }
  }

  // One watchdog per document, however often the script is evaluated.
  try {
    if (!window.__zvAltMenuWatchdog) {
      window.__zvAltMenuWatchdog = setInterval(watchdogTick, WATCHDOG_MS);
    }
  } catch (_) {}

  try {
    window.addEventListener('zv-location-check', () => {
      redirectIfBlocked(location.href);
    });
  } catch (_) {}
})();
