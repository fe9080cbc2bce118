#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace tarvine::test {

// Puts the whole process into the German locale (decimal comma) for one scope, as GTK's start-up
// does with a German user's locale. `active()` is false when the machine lacks the locale;
// scripts/install-deps.sh generates it.
class ScopedGermanLocale {
  public:
    ScopedGermanLocale() : m_previous(std::setlocale(LC_ALL, nullptr)) {
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~ScopedGermanLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

    // True when the locale is in force and really writes a decimal comma.
    bool active() const {
        char text[8];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return m_active && std::string(text) == "1,5";
    }

  private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace tarvine::test
