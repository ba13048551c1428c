/* The floor of a second launch: a program that links only GIO and does the same uniqueness
 * hand-over as the shell. The first instance owns the identifier's bus name and stays; a later
 * one forwards its arguments and working folder, and ends when the first has taken them. */
#include <gio/gio.h>
#include <stdio.h>

static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer data) {
    (void)data;
    if (!g_application_command_line_get_is_remote(line)) {
        /* The first instance: stays until it is ended. */
        g_application_hold(app);
        printf("ready\n");
        fflush(stdout);
        return 0;
    }
    /* What the shell's first instance reads from a later launch. */
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    printf("second launch: %d arguments from %s\n", argc, cwd ? cwd : "?");
    fflush(stdout);
    g_strfreev(argv);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2 || !g_application_id_is_valid(argv[1])) {
        fprintf(stderr, "usage: %s APPLICATION-ID [ARGS...]\n", argv[0]);
        return 2;
    }
    GApplication* app = g_application_new(argv[1], G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), NULL);
    const int status = g_application_run(app, argc, argv);
    g_object_unref(app);
    return status;
}
