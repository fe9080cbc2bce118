/* The WebKit floor for the start-up benchmark: a GTK window of the program's size holding one
 * WebKitGTK web view with the program's web-view settings, showing one line of text. It prints the
 * wall-clock time (ms since the epoch) of the page's first contentful paint, as the page's own
 * Performance API reports it: what a web view costs on this stack before any of the program's
 * own work, in time and, while it stays open, in memory. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char *const kPage =
    "<!doctype html><html><body><p>floor</p><script>"
    "new PerformanceObserver((list) => {"
    "  for (const e of list.getEntries()) {"
    "    if (e.name === 'first-contentful-paint')"
    "      window.webkit.messageHandlers.floor.postMessage(performance.timeOrigin + e.startTime);"
    "  }"
    "}).observe({type: 'paint', buffered: true});"
    "</script></body></html>";

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                       gpointer data) {
    static gboolean reported = FALSE;
    (void)manager; (void)data;
    JSCValue *value = webkit_javascript_result_get_js_value(result);
    if (!reported && jsc_value_is_number(value)) {
        reported = TRUE;
        printf("%.3f\n", jsc_value_to_double(value));
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext *context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "settings",
                                              settings, NULL));
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "webkit floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
