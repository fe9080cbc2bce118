#include "app/badge.hpp"

#include <cstdio>

namespace tarvine {

std::string badge_label(std::int32_t count) {
    if (count <= 0) {
        return "";
    }
    if (count < 1000) {
        return std::to_string(count);
    }
    if (count < 10000) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1fK", static_cast<double>(count) / 1000.0);
        return text;
    }
    if (count < 1000000) {
        return std::to_string(count / 1000) + "K";
    }
    return "1M+";
}

}  // namespace tarvine
