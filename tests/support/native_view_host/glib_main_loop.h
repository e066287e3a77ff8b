#pragma once

// The handful of GLib calls the native host makes. GLib's development headers are not part of
// the build's requirements; these are the library's documented C signatures.
extern "C" {

struct _GMainLoop;
struct _GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GMainContext GMainContext;
typedef int gboolean;
typedef void *gpointer;
typedef unsigned int guint;
typedef gboolean (*GSourceFunc)(gpointer user_data);

GMainLoop *g_main_loop_new(GMainContext *context, gboolean is_running);
void g_main_loop_run(GMainLoop *loop);
void g_main_loop_quit(GMainLoop *loop);
void g_main_loop_unref(GMainLoop *loop);
guint g_timeout_add(guint interval, GSourceFunc function, gpointer data);
}
