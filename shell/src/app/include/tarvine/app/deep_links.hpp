#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvine {

// The desktop URL schemes the program answers links in.
inline constexpr std::string_view kDesktopScheme = "tarvine";

// The event the page hears when a running program is handed a link.
inline constexpr std::string_view kNewLinkEvent = "deep-link://new-url";

// The link a launch carries: exactly one argument after the program path, an absolute address
// in one of the desktop schemes. Any other argument list forwards nothing.
std::optional<std::string> scheme_link_from_args(const std::vector<std::string>& argv);

// The current link(s): those that opened the program, most recent launch only. Main thread only.
class DeepLinks {
  public:
    // Replaces the current links with the launch's link, if it carries one, and returns it.
    std::optional<std::string> accept_launch(const std::vector<std::string>& argv);

    const std::vector<std::string>& current() const { return m_current; }

  private:
    std::vector<std::string> m_current;
};

}  // namespace tarvine
