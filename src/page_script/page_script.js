
(function () {
  'use strict';

  const HOME_URL = '__HOME_URL__';
  const BLOCKED = '__BLOCKED_URL__';
  const BLOCKED_PREFIXES = ['https://@SERVICE_HOST@/'];
})();
