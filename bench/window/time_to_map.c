/* Start-up time of a program to its first mapped window: starts it, waits
 * for the X server's first MapNotify under the root window, prints the
 * milliseconds since the start and ends the program. Without a window
 * manager (a private Xvfb) the first map is the program's own window.
 * QZ_BENCH_TITLE=TEXT counts only a window whose name holds TEXT, from its
 * map or, named later, from its naming: a layer such as Wine maps windows of
 * its own first. QZ_BENCH_SHOW_MAPPED=1 names each mapped window on stderr.
 * Usage: bench_time_to_map PROGRAM [ARGS...]   (DISPLAY set) */
#define _DEFAULT_SOURCE
#include <xcb/xcb.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/* Whether the window's name holds the title looked for (any name when none). */
static int named(xcb_connection_t *c, xcb_window_t window, const char *title, int show)
{
    xcb_get_property_reply_t *name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        NULL);
    char text[1025] = "";
    if (name) {
        const int length = xcb_get_property_value_length(name);
        memcpy(text, xcb_get_property_value(name), length < 1024 ? length : 1024);
        free(name);
    }
    if (show)
        fprintf(stderr, "mapped window 0x%x: \"%s\"\n", (unsigned)window, text);
    return !title || strstr(text, title) != NULL;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    /* A server just started may take a moment to accept connections. */
    xcb_connection_t *c = NULL;
    for (int tries = 0; tries < 50; ++tries) {
        c = xcb_connect(NULL, NULL);
        if (!xcb_connection_has_error(c))
            break;
        xcb_disconnect(c);
        c = NULL;
        usleep(100000);
    }
    if (!c) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const char *title = getenv("QZ_BENCH_TITLE");
    if (title && !*title)
        title = NULL;
    const char *show_env = getenv("QZ_BENCH_SHOW_MAPPED");
    const int show = show_env && strcmp(show_env, "1") == 0;
    double mapped = -1;
    xcb_generic_event_t *event;
    while (mapped < 0 && (event = xcb_wait_for_event(c)) != NULL) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const double at = now_ms() - start;
            const xcb_window_t window = ((xcb_map_notify_event_t *)event)->window;
            if (named(c, window, title, show)) {
                mapped = at;
            } else {
                /* It may be named after its map: watch its name. */
                const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &watch);
                if (named(c, window, title, 0)) // named between the map and the watch
                    mapped = now_ms() - start;
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const xcb_property_notify_event_t *change = (xcb_property_notify_event_t *)event;
            if (change->atom == XCB_ATOM_WM_NAME && named(c, change->window, title, show))
                mapped = now_ms() - start;
        }
        free(event);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    xcb_disconnect(c);
    if (mapped < 0)
        return 1;
    printf("%.1f\n", mapped);
    return 0;
}
