// The opener addition to the global script interface: three helpers over the like-named
// opener commands. Runs right after the interface script; without the global object it does
// nothing. It then seals the object so pages cannot add members that look like the shell's.
(function () {
  'use strict';

  var NAME = "__ZV_GLOBAL_NAME__";

  var api = window[NAME];
  if (!api || !api.core || typeof api.core.invoke !== 'function') return;
  if (Object.prototype.hasOwnProperty.call(api, 'opener')) return;
  var invoke = api.core.invoke;

  var opener = Object.freeze({
    openPath: function (path, openWith) {
      return invoke('plugin:opener|open_path', { path: path, with: openWith });
    },
    openUrl: function (url, openWith) {
      return invoke('plugin:opener|open_url', { url: url, with: openWith });
    },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir', { path: path });
    }
  });

  Object.defineProperty(api, 'opener', { value: opener, enumerable: true });
  Object.freeze(api);
})();
