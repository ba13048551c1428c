// A small stand-in for the hosted application, for scripts/run: a home page with in-app
// routes, a link to the user-switching page and a button that calls the shell.
import { page } from '../lib/fixture.mjs';

const style = `
  body{font:18px/1.5 "DejaVu Sans",sans-serif;background:#f4f1ea;color:#222}
  header{background:#1f5f8b;color:#fff;padding:16px 24px;font-size:26px}
  nav a{margin-right:18px;color:#1f5f8b;font-weight:bold}
  main{padding:24px}
  button{font-size:18px;padding:8px 16px}
  #route{font-size:32px;margin:16px 0}
  #answer{margin-top:12px;color:#8b1f1f}`;

const home = page({
  title: 'Zorvenda Restaurant (demo)',
  style,
  body: `<header>Zorvenda Restaurant &mdash; demostraci&oacute;n</header>
<main>
  <nav>
    <a href="#/mesas" data-route="/mesas">Mesas</a>
    <a href="#/pedidos" data-route="/pedidos">Pedidos</a>
    <a href="#/cocina" data-route="/cocina">Cocina</a>
    <a href="/cambiarusuario">Cambiar usuario</a>
  </nav>
  <div id="route">Mesas</div>
  <button id="close">Cerrar ventana (llamada al shell)</button>
  <div id="answer"></div>
  <p>Pulse Alt para ver el men&uacute; r&aacute;pido.</p>
</main>`,
  script: `addEventListener('DOMContentLoaded', () => {
  const show = (r) => { document.getElementById('route').textContent = r.slice(1).replace(/^./, (c) => c.toUpperCase()); };
  document.querySelectorAll('a[data-route]').forEach((a) => a.addEventListener('click', (e) => {
    e.preventDefault();
    history.pushState({}, '', '/zorvendarestaurantapp' + a.dataset.route);
    show(a.dataset.route);
  }));
  document.getElementById('close').addEventListener('click', async () => {
    const out = document.getElementById('answer');
    const shell = window.__ZV_SHELL__;
    if (!shell) { out.textContent = 'Sin interfaz del shell en esta p\\u00e1gina'; return; }
    try { await shell.core.invoke('plugin:window|close'); out.textContent = 'Aceptado'; }
    catch (e) { out.textContent = 'Rechazado: ' + (e && e.message ? e.message : e); }
  });
});`,
});

const switchUser = page({
  title: 'Cambiar usuario',
  style,
  body: '<header>Cambiar usuario</header><main>Esta p&aacute;gina no deber&iacute;a quedarse en pantalla.</main>',
});

export const demoPages = {
  '/zorvendarestaurantapp': home,
  '/cambiarusuario': switchUser,
  '/': page({ title: 'Zorvenda', style, body: '<header>Sitio p&uacute;blico</header>' }),
};
