#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "tarvine/app/app_context.hpp"
#include "tarvine/app/navigation_guard.hpp"
#include "tarvine/app/window_state.hpp"

namespace tarvine {

class DesktopColorScheme;

struct MainWindowConfig {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string user_agent;
    std::string address;
    std::filesystem::path data_dir;   // the web view's storage (local storage, cookies)
    std::filesystem::path cache_dir;  // the web view's caches
    // Whether the document at an address may show notifications: the shell's permission state,
    // which answers the web view's permission requests. Unset: every request is denied.
    std::function<bool(std::string_view address)> notifications_allowed;
};

using NavigationGuard = std::function<Navigation(std::string_view address)>;

// The window `main`: a GTK window holding the web view. It is created visible and loading its
// address, hides instead of closing once the close handler is installed, and is destroyed only
// with the process.
class MainWindow final : public MainWindowHandle {
  public:
    // `saved` is the geometry restored at creation (position only where it is on a monitor).
    static std::unique_ptr<MainWindow> create(const MainWindowConfig& config,
                                              WebKitUserContentManager* content,
                                              NavigationGuard guard,
                                              const DesktopColorScheme& desktop,
                                              std::optional<WindowGeometry> saved);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* window() const { return m_window; }
    WebKitWebView* web_view() const { return m_view; }

    // From now on a close request hides the window instead of destroying it.
    void install_close_handler();
    void hide();
    // Un-minimises, shows and focuses the window; each step is tried even if one before failed.
    void bring_to_front();
    bool visible() const;

    // The geometry to save: the last normal position and size, and whether it is maximised.
    WindowGeometry geometry() const { return m_geometry; }
    // Puts the window back to a saved geometry (the position only where it is on a monitor).
    void restore_geometry(const WindowGeometry& saved);

    std::optional<ColorScheme> color_scheme() const override;
    void set_background_color(Rgba color) override;

  private:
    MainWindow(const DesktopColorScheme& desktop, NavigationGuard guard)
        : m_desktop(desktop), m_guard(std::move(guard)) {}

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

    const DesktopColorScheme& m_desktop;
    NavigationGuard m_guard;
    std::function<bool(std::string_view address)> m_notifications_allowed;
    int m_min_width = 0;
    int m_min_height = 0;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkCssProvider* m_css = nullptr;
    WindowGeometry m_geometry;
};

}  // namespace tarvine
