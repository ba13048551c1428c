/* The floor: the least a GTK 3 + WebKitGTK 4.1 program can do to show a page. One window,
 * one web view on the address given, one line on stdout when the load has finished.
 * Everything else the shell adds is what the benchmark weighs against this.
 * With --sandbox the web process runs under bubblewrap, as the shell's does. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("load-finished %s\n", webkit_web_view_get_uri(view));
    fflush(stdout);
}

static void on_destroy(GtkWidget* widget, gpointer data) {
    (void)widget;
    (void)data;
    gtk_main_quit();
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const int sandbox = argc == 3 && strcmp(argv[1], "--sandbox") == 0;
    if (argc != 2 + sandbox) {
        fprintf(stderr, "usage: %s [--sandbox] URL\n", argv[0]);
        return 2;
    }
    /* Must happen before the first web process starts. */
    if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    /* Same window size as the shell's maximized window, so both paint as many pixels. */
    gtk_window_maximize(GTK_WINDOW(window));
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1 + sandbox]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
