/*
 * Turns a count into a short badge label. Zero or less gives "", below 1000 the exact number,
 * below 10000 one decimal plus "K", below a million truncated thousands (45678 gives "45K"), and
 * anything higher "1M+".
 */
#include "tarvine/app/badge.hpp"

#include "fixed_decimal.hpp"

namespace tarvine {

std::string badge_label(std::int32_t count) {
    if (count <= 0) {
        return "";
    }
    if (count < 1000) {
        return std::to_string(count);
    }
    if (count < 10000) {
        return fixed_decimal(static_cast<double>(count) / 1000.0, 1) + "K";
    }
    if (count < 1000000) {
        return std::to_string(count / 1000) + "K";
    }
    return "1M+";
}

}  // namespace tarvine
