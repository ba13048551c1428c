// The shell's global script interface. Injected at document start in the top frame, before
// any page script, so every reference kept here is the engine's own and later changes a page
// makes to built-ins do not reach the call path. core.invoke is the one road into the shell;
// every other member is a thin helper over it. The shell decides every call.
(function () {
  'use strict';

  var NAME = "__ZV_GLOBAL_NAME__";
  var CHANNEL = "__ZV_CALL_CHANNEL__";
  var WINDOW_LABEL = "__ZV_WINDOW_LABEL__";
  var WEBVIEW_LABEL = "__ZV_WEBVIEW_LABEL__";
  var MAX_MESSAGE_BYTES = "__ZV_MAX_MESSAGE_BYTES__";

  if (Object.prototype.hasOwnProperty.call(window, NAME)) return;
  // The top document only, as WebKitGTK injects it. WebView2 runs document scripts in every
  // frame, and a frame's messages never reach the shell: an interface there would promise
  // answers that never come. (A bare script context without frames has no top at all.)
  if (window.top && window.top !== window) return;

  var apply = Reflect.apply;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var create = Object.create;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseCtor = Promise;
  var promiseThen = Promise.prototype.then;
  var encoder = typeof TextEncoder === 'function' ? new TextEncoder() : null;
  var encode = encoder ? encoder.encode : null;

  // The transport, found once: WebKitGTK's message handler answers each post with a promise;
  // WebView2 posts text and answers with a separate message carrying the call id.
  var wk = null, wkPost = null, wv = null, wvPost = null;
  try {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[CHANNEL] && typeof handlers[CHANNEL].postMessage === 'function') {
      wk = handlers[CHANNEL];
      wkPost = wk.postMessage;
    }
  } catch (e) { /* no WebKit transport */ }
  if (!wk) {
    try {
      if (window.chrome && window.chrome.webview &&
          typeof window.chrome.webview.postMessage === 'function') {
        wv = window.chrome.webview;
        wvPost = wv.postMessage;
      }
    } catch (e) { /* no WebView2 transport */ }
  }

  var nextId = 1;
  var pending = create(null);

  function errorText(e) {
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function settle(reply) {
    if (!reply || typeof reply !== 'object') return;
    var id = reply.id;
    if (typeof id !== 'number' || typeof reply.ok !== 'boolean' ||
        typeof reply.body !== 'string') return;
    var call = pending[id];
    if (!call) return; // an id we are not waiting for: not ours, or answered already
    delete pending[id];
    if (!reply.ok) { call.reject(reply.body); return; }
    var value;
    try { value = parse(reply.body); } catch (e) { call.reject('Invalid reply from the shell'); return; }
    call.resolve(value);
  }

  if (wv) {
    try {
      apply(wv.addEventListener, wv, ['message', function (event) { settle(event.data); }]);
    } catch (e) { wv = null; }
  }

  function tooLarge(text) {
    // UTF-16 units; a unit takes at most three bytes in the shell's UTF-8.
    if (text.length * 3 <= MAX_MESSAGE_BYTES) return false;
    if (text.length > MAX_MESSAGE_BYTES) return true;
    return encode ? apply(encode, encoder, [text]).length > MAX_MESSAGE_BYTES : true;
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      if (!wk && !wv) { reject('The shell cannot be reached from this page'); return; }
      var id = nextId++;
      var text;
      try {
        text = stringify({ id: id, cmd: cmd, args: args });
      } catch (e) {
        reject('Invalid call: ' + errorText(e));
        return;
      }
      if (tooLarge(text)) { reject('Invalid call: message too large'); return; }
      if (wk) {
        var reply;
        try { reply = apply(wkPost, wk, [text]); } catch (e) { reject(errorText(e)); return; }
        apply(promiseThen, reply, [resolve, function (e) { reject(errorText(e)); }]);
        return;
      }
      pending[id] = { resolve: resolve, reject: reject };
      try {
        apply(wvPost, wv, [text]);
      } catch (e) {
        delete pending[id];
        reject(errorText(e));
      }
    });
  }

  // A frozen namespace of helpers, each invoking one command with the arguments it builds.
  function namespace(members) { return freeze(members); }
  function call(cmd, args) { return invoke(cmd, args); }

  function windowHandle(label) {
    function forWindow(command) {
      return function () { return call('plugin:window|' + command, { label: label }); };
    }
    return freeze({
      label: label,
      close: forWindow('close'),
      destroy: forWindow('destroy'),
      hide: forWindow('hide'),
      show: forWindow('show'),
      minimize: forWindow('minimize'),
      maximize: forWindow('maximize'),
      unmaximize: forWindow('unmaximize'),
      toggleMaximize: forWindow('toggle_maximize'),
      setFocus: forWindow('set_focus'),
      title: forWindow('title'),
      isMaximized: forWindow('is_maximized'),
      isVisible: forWindow('is_visible'),
      scaleFactor: forWindow('scale_factor'),
      setTitle: function (title) {
        return call('plugin:window|set_title', { label: label, value: title });
      }
    });
  }

  function webviewHandle(label) {
    function forWebview(command) {
      return function () { return call('plugin:webview|' + command, { label: label }); };
    }
    return freeze({
      label: label,
      close: forWebview('webview_close'),
      hide: forWebview('webview_hide'),
      show: forWebview('webview_show'),
      position: forWebview('webview_position'),
      size: forWebview('webview_size'),
      setFocus: forWebview('set_webview_focus'),
      setZoom: function (factor) {
        return call('plugin:webview|set_webview_zoom', { label: label, value: factor });
      }
    });
  }

  // The web view and the window it sits in, as one handle. The webview group has a single
  // developer-tools command, the toggle: opening and closing both go through it and name the
  // state they want; the query is a command of its own, so asking can never toggle anything.
  function webviewWindowHandle(windowLabel, webviewLabel) {
    var win = windowHandle(windowLabel);
    var view = webviewHandle(webviewLabel);
    return freeze({
      label: webviewLabel,
      windowLabel: windowLabel,
      close: win.close,
      isDevtoolsOpen: function () {
        return call('plugin:webview|is_devtools_open', { label: webviewLabel });
      },
      openDevtools: function () {
        return call('plugin:webview|internal_toggle_devtools', { label: webviewLabel, open: true });
      },
      closeDevtools: function () {
        return call('plugin:webview|internal_toggle_devtools', { label: webviewLabel, open: false });
      },
      window: win,
      webview: view
    });
  }

  var currentWindow = windowHandle(WINDOW_LABEL);
  var currentWebview = webviewHandle(WEBVIEW_LABEL);
  var currentWebviewWindow = webviewWindowHandle(WINDOW_LABEL, WEBVIEW_LABEL);

  function command(cmd) { return function (args) { return call(cmd, args); }; }

  var api = {
    app: namespace({
      getName: command('plugin:app|name'),
      getVersion: command('plugin:app|version'),
      getIdentifier: command('plugin:app|identifier'),
      getShellVersion: command('plugin:app|shell_version'),
      getBundleType: command('plugin:app|bundle_type'),
      hide: command('plugin:app|app_hide'),
      show: command('plugin:app|app_show')
    }),
    core: namespace({ invoke: invoke }),
    dpi: namespace({
      logicalSize: function (width, height) { return freeze({ type: 'Logical', width: width, height: height }); },
      physicalSize: function (width, height) { return freeze({ type: 'Physical', width: width, height: height }); },
      logicalPosition: function (x, y) { return freeze({ type: 'Logical', x: x, y: y }); },
      physicalPosition: function (x, y) { return freeze({ type: 'Physical', x: x, y: y }); }
    }),
    event: namespace({
      listen: function (event) { return call('plugin:event|listen', { event: event }); },
      unlisten: function (event, id) { return call('plugin:event|unlisten', { event: event, eventId: id }); },
      emit: function (event, payload) { return call('plugin:event|emit', { event: event, payload: payload }); },
      emitTo: function (target, event, payload) {
        return call('plugin:event|emit_to', { target: target, event: event, payload: payload });
      }
    }),
    image: namespace({
      fromBytes: function (bytes) { return call('plugin:image|from_bytes', { bytes: bytes }); },
      fromPath: function (path) { return call('plugin:image|from_path', { path: path }); }
    }),
    menu: namespace({
      create: command('plugin:menu|new'),
      createDefault: command('plugin:menu|create_default'),
      popup: command('plugin:menu|popup')
    }),
    // The shipped interface has no test doubles: a page cannot swap the road into the shell.
    mocks: namespace({}),
    path: namespace({
      join: function () { return call('plugin:path|join', { paths: Array.prototype.slice.call(arguments) }); },
      normalize: function (path) { return call('plugin:path|normalize', { path: path }); },
      dirname: function (path) { return call('plugin:path|dirname', { path: path }); },
      basename: function (path) { return call('plugin:path|basename', { path: path }); },
      extname: function (path) { return call('plugin:path|extname', { path: path }); },
      isAbsolute: function (path) { return call('plugin:path|is_absolute', { path: path }); }
    }),
    tray: namespace({
      create: command('plugin:tray|new'),
      getById: function (id) { return call('plugin:tray|get_by_id', { id: id }); },
      removeById: function (id) { return call('plugin:tray|remove_by_id', { id: id }); }
    }),
    webview: namespace({
      getCurrentWebview: function () { return currentWebview; },
      getAllWebviews: command('plugin:webview|get_all_webviews')
    }),
    webviewWindow: namespace({
      getCurrentWebviewWindow: function () { return currentWebviewWindow; }
    }),
    window: namespace({
      getCurrentWindow: function () { return currentWindow; },
      getAllWindows: command('plugin:window|get_all_windows')
    })
  };

  // Each member is fixed in place; the object itself stays open for the opener addition,
  // which seals it.
  var global = create(null);
  for (var key in api) {
    defineProperty(global, key, { value: api[key], enumerable: true });
  }
  defineProperty(window, NAME, { value: global, enumerable: false });
})();
