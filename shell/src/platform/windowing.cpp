#include "platform/windowing.hpp"

#include <gtk/gtk.h>

namespace tarvine {

bool init_windowing() {
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

}  // namespace tarvine
