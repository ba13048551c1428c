/* Preloaded into the shell for the page-script case: every evaluation the shell asks for is
 * bracketed by two tiny ones that stamp the web page's own clock (performance.now()), so the
 * cost of the page script is read in the real window, parse and compile included. The shell
 * itself is not changed. The bracket also notes the bar's deferred mounting at
 * DOMContentLoaded: a listener registered before the script's and one after it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

typedef void (*evaluate_fn)(WebKitWebView*, const char*, gssize, const char*, const char*,
                            GCancellable*, GAsyncReadyCallback, gpointer);

static const char kBefore[] =
    "(() => {"
    "  const b = (window.__zvEvalTiming = window.__zvEvalTiming || { evals: [] });"
    "  const run = { index: b.evals.length, readyState: document.readyState, mountMs: 0 };"
    "  b.current = run;"
    "  if (document.readyState === 'loading')"
    "    document.addEventListener('DOMContentLoaded', () => { run.mount0 = performance.now(); },"
    "                              { once: true });"
    "  run.t0 = performance.now();"
    "})();";

static const char kAfter[] = "(() => {"
                             "  const t1 = performance.now();"
                             "  const b = window.__zvEvalTiming;"
                             "  const run = b && b.current;"
                             "  if (!run) return;"
                             "  b.current = null;"
                             "  run.evalMs = t1 - run.t0;"
                             "  if (document.readyState === 'loading') {"
                             "    run.mountPending = true;"
                             "    document.addEventListener('DOMContentLoaded', () => {"
                             "      run.mountMs = performance.now() - run.mount0;"
                             "      run.mountPending = false;"
                             "    }, { once: true });"
                             "  }"
                             "  b.evals.push(run);"
                             "})();";

/* The engine's own helper processes must not try to load this library, so the shell forgets
 * it; the launcher, which has no WebKit in it, keeps it for the shell it starts. */
__attribute__((constructor)) static void forget_preload(void) {
    if (dlsym(RTLD_DEFAULT, "webkit_web_view_new")) unsetenv("LD_PRELOAD");
}

void webkit_web_view_evaluate_javascript(WebKitWebView* view, const char* script, gssize length,
                                         const char* world, const char* source_uri,
                                         GCancellable* cancellable, GAsyncReadyCallback callback,
                                         gpointer data) {
    static evaluate_fn real;
    if (!real) real = (evaluate_fn)dlsym(RTLD_NEXT, "webkit_web_view_evaluate_javascript");
    if (!real) {
        fprintf(stderr, "eval-timing: no webkit_web_view_evaluate_javascript\n");
        abort();
    }
    real(view, kBefore, -1, world, NULL, NULL, NULL, NULL);
    real(view, script, length, world, source_uri, cancellable, callback, data);
    real(view, kAfter, -1, world, NULL, NULL, NULL, NULL);
}
