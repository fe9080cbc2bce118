/*
 * Builds the program's GTK main window around one web view. create makes a web context with its
 * own data, cache and cookie storage, applies the view settings, and wires the view's navigation
 * and permission signals and the window's geometry signals; only then does it load the configured
 * address and show the window. The navigation guard judges each navigation, and the notification
 * predicate judges each notification request. m_geometry holds the normal window's position, size
 * and maximised flag: configure and window-state events keep it current, and restore_geometry
 * seeds it from a saved copy. install_close_handler is a separate step, and until it runs, closing
 * the window destroys it.
 */
#include "tarvine/platform/main_window.hpp"

#include <cstdio>

#include "tarvine/app/theme.hpp"

#include "tarvine/platform/desktop_theme.hpp"
#include "embedded_resources.hpp"

namespace tarvine {

namespace {

// The window's CSS name, which the background rule selects.
constexpr const char* kWindowWidgetName = "tarvine-main";

// Wraps the embedded RGBA pixels without copying them, so the pixel data must outlive the pixbuf.
// Each row is kIconSize * 4 bytes: four bytes per pixel, with alpha.
GdkPixbuf* icon_pixbuf() {
    const auto& pixels = resources::window_icon_rgba();
    GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, resources::kIconSize,
                                  resources::kIconSize, resources::kIconSize * 4);
    // The pixbuf keeps its own reference to the bytes, so dropping ours here does not free them.
    g_bytes_unref(bytes);
    return pixbuf;
}

// A saved position counts only when the window would be on a monitor there; monitors change
// between runs, and a window placed off-screen cannot be reached.
bool on_some_monitor(const WindowGeometry& geometry) {
    // Without a display no monitor can be checked, so the saved position is not used.
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return false;
    }
    const GdkRectangle wanted{geometry.x, geometry.y, geometry.width, geometry.height};
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        // Any overlap with a monitor's work area is enough. For example, an 800-pixel-wide window
        // at x = -700 still shows 100 pixels on a monitor starting at x = 0.
        if (gdk_rectangle_intersect(&wanted, &area, nullptr) != FALSE) {
            return true;
        }
    }
    return false;
}

// Gives the web view persistent storage under the configured data and cache directories. The
// caller owns the returned context.
WebKitWebContext* create_web_context(const MainWindowConfig& config) {
    const std::string data = config.data_dir.string();
    const std::string cache = config.cache_dir.string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The pages come from our own loopback server: a memory cache of resources buys nothing
    // and costs memory in every web process.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Cookies go to an SQLite file in the data directory, so they survive restarts.
    const std::string cookies = (config.data_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The context holds its own reference to the data manager, so releasing ours here does not end
    // it.
    g_object_unref(manager);
    return context;
}

}  // namespace

// The content manager can only be given when the view is constructed. All signals are connected
// before the first load, so even the first address passes through the guard.
std::unique_ptr<MainWindow> MainWindow::create(const MainWindowConfig& config,
                                               WebKitUserContentManager* content,
                                               NavigationGuard guard,
                                               const DesktopColorScheme& desktop,
                                               std::optional<WindowGeometry> saved) {
    // The raw pointer of this object is the user data of every signal below; the destructor
    // disconnects them before the object goes.
    std::unique_ptr<MainWindow> self(new MainWindow(desktop, std::move(guard)));

    WebKitWebContext* context = create_web_context(config);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_user_agent(settings, config.user_agent.c_str());
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // One document lives in this window for the whole session; keeping left pages alive for
    // back-navigation only holds memory.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    self->m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", content, "settings",
                                                settings, nullptr));
    // The view keeps its own references to settings and context, so the ones created here are
    // released.
    g_object_unref(settings);
    g_object_unref(context);

    self->m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(self->m_window), kWindowWidgetName);
    gtk_window_set_title(self->m_window, config.title.c_str());
    GdkPixbuf* icon = icon_pixbuf();
    gtk_window_set_icon(self->m_window, icon);
    g_object_unref(icon);

    // Only the minimum size is set; GDK reads just the fields named by the hint mask.
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(self->m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    // These fields must be set before restore_geometry, which clamps to the minimum. m_geometry
    // starts at 0,0 with the configured size, so a saved position that is off every monitor leaves
    // x and y at 0.
    self->m_notifications_allowed = config.notifications_allowed;
    self->m_min_width = config.min_width;
    self->m_min_height = config.min_height;
    self->m_geometry = WindowGeometry{0, 0, config.width, config.height, false};
    gtk_window_set_default_size(self->m_window, config.width, config.height);
    // At this point the window is not yet realized, so a saved size becomes the default size
    // rather than a resize.
    if (saved) {
        self->restore_geometry(*saved);
    }

    // The provider stays empty until set_background_color loads a rule into it; the destructor
    // drops its reference.
    self->m_css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(self->m_window)),
                                   GTK_STYLE_PROVIDER(self->m_css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    g_signal_connect(self->m_view, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy),
                     self.get());
    g_signal_connect(self->m_view, "permission-request",
                     G_CALLBACK(&MainWindow::on_permission_request), self.get());
    g_signal_connect(self->m_window, "configure-event", G_CALLBACK(&MainWindow::on_configure),
                     self.get());
    g_signal_connect(self->m_window, "window-state-event", G_CALLBACK(&MainWindow::on_window_state),
                     self.get());

    gtk_container_add(GTK_CONTAINER(self->m_window), GTK_WIDGET(self->m_view));
    webkit_web_view_load_uri(self->m_view, config.address.c_str());
    gtk_widget_show_all(GTK_WIDGET(self->m_window));
    gtk_window_present(self->m_window);
    return self;
}

// Handlers are disconnected first, so no signal emitted during teardown calls back into this
// object. Destroying the window also destroys the view it contains.
MainWindow::~MainWindow() {
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    if (m_css != nullptr) {
        g_object_unref(m_css);
    }
}

// Only navigation and new-window decisions go to the guard. Returning FALSE leaves the others, and
// allowed navigations, to WebKit's default handling. Returning TRUE after ignore stops any further
// handling of a denied one.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self_ptr) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* self = static_cast<MainWindow*>(self_ptr);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request with no address is judged as the empty string.
    if (self->m_guard(uri != nullptr ? uri : "") == Navigation::Deny) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The permission is decided by the address the view shows now. If no predicate is set, the request
// is denied.
gboolean MainWindow::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                           gpointer self_ptr) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return FALSE;  // WebKit's default: denied
    }
    auto* self = static_cast<MainWindow*>(self_ptr);
    const char* uri = webkit_web_view_get_uri(view);
    if (self->m_notifications_allowed && self->m_notifications_allowed(uri != nullptr ? uri : "")) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// A saved size below the minimum is raised to it; for example, a saved 300x200 with a minimum of
// 400x300 gives 400x300. The saved position is taken only when on_some_monitor accepts the saved
// rectangle; otherwise the previous x and y stay.
void MainWindow::restore_geometry(const WindowGeometry& saved) {
    WindowGeometry next = m_geometry;
    next.width = std::max(saved.width, m_min_width);
    next.height = std::max(saved.height, m_min_height);
    next.maximized = saved.maximized;
    if (on_some_monitor(saved)) {
        gtk_window_move(m_window, saved.x, saved.y);
        next.x = saved.x;
        next.y = saved.y;
    }
    m_geometry = next;
    // A realized window is resized directly. An unrealized one gets the size as its default for
    // when it is first shown.
    if (gtk_widget_get_realized(GTK_WIDGET(m_window)) != FALSE) {
        gtk_window_resize(m_window, next.width, next.height);
    } else {
        gtk_window_set_default_size(m_window, next.width, next.height);
    }
    // Maximising is applied after the normal size is set, so un-maximising returns to that size.
    if (next.maximized) {
        gtk_window_maximize(m_window);
    } else {
        gtk_window_unmaximize(m_window);
    }
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self_ptr) {
    auto* self = static_cast<MainWindow*>(self_ptr);
    // Only the normal window's geometry is remembered, so that un-maximising after a restart
    // returns to it.
    if (!self->m_geometry.maximized && gtk_widget_get_visible(GTK_WIDGET(self->m_window))) {
        // Events that arrive while the window is maximised or hidden are skipped, so the stored
        // values are those of the last visible normal window.
        gtk_window_get_position(self->m_window, &self->m_geometry.x, &self->m_geometry.y);
        gtk_window_get_size(self->m_window, &self->m_geometry.width, &self->m_geometry.height);
    }
    // FALSE lets GTK and the view go on handling the event.
    return FALSE;
}

// Only the maximised bit is tracked here. on_configure reads it to decide whether to record
// geometry, so it must stay current.
gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
    static_cast<MainWindow*>(self_ptr)->m_geometry.maximized =
        (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    // The program lives on in the tray; the page keeps running behind the hidden window.
    static_cast<MainWindow*>(self_ptr)->hide();
    // TRUE stops GTK's default delete handling, which would destroy the window.
    return TRUE;
}

// Until this runs, closing the window falls to GTK's default handling and destroys it.
void MainWindow::install_close_handler() {
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
}

void MainWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(m_window));
}

// Showing alone leaves a minimised window minimised, so deiconify comes first; present then raises
// the window and asks for focus.
void MainWindow::bring_to_front() {
    gtk_window_deiconify(m_window);
    gtk_widget_show(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
}

bool MainWindow::visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(m_window)) != FALSE;
}

std::optional<ColorScheme> MainWindow::color_scheme() const {
    return m_desktop.current();
}

// The window gets a CSS background rule and the web view gets a matching background colour. If the
// CSS fails to load, neither one changes.
void MainWindow::set_background_color(Rgba color) {
    const std::string css = window_background_css(kWindowWidgetName, color);
    if (gtk_css_provider_load_from_data(m_css, css.c_str(), -1, nullptr) == FALSE) {
        return;
    }
    // Rgba channels run from 0 to 255 and GdkRGBA channels from 0 to 1; for example, red 51
    // becomes 0.2.
    const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                       color.alpha / 255.0};
    webkit_web_view_set_background_color(m_view, &rgba);
}

}  // namespace tarvine
