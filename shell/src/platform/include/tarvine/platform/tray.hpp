#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "tarvine/app/app_context.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// The status-area icon with its menu ("Show Window", "Quit"), through the desktop's application
// indicator library, loaded when the tray is built so that the program links no tray library.
// The badge is the indicator's label next to the icon.
class Tray final : public TrayHandle {
  public:
    // Called on the main thread with the chosen item's id ("show" or "quit").
    using MenuHandler = std::function<void(const std::string& id)>;

    static Result<std::unique_ptr<Tray>> create(MenuHandler on_menu);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    void set_label(const std::string& label) override;
    std::string label() const;
    GtkMenu* menu() const { return m_menu; }

    // The indicator library's functions, resolved once.
    struct Library;

  private:
    Tray() = default;

    const Library* m_lib = nullptr;
    void* m_indicator = nullptr;
    GtkMenu* m_menu = nullptr;
    MenuHandler m_on_menu;
};

}  // namespace tarvine
