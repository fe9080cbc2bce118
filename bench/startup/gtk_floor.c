/* The floor for the start-up benchmark: a plain GTK window of the program's size that draws
 * nothing of its own. It prints the wall-clock time (ms since the epoch) of its first draw. */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    static gboolean reported = FALSE;
    (void)widget; (void)cr; (void)data;
    if (!reported) {
        reported = TRUE;
        printf("%.3f\n", (double)g_get_real_time() / 1000.0);
        fflush(stdout);
    }
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
