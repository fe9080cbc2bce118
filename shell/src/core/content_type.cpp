#include "core/content_type.hpp"

#include <array>
#include <utility>

namespace tarvine {

std::string_view content_type_for(std::string_view decoded_path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"json", "application/json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
    }};
    const std::size_t dot = decoded_path.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view extension = decoded_path.substr(dot + 1);
        for (const auto& [ext, type] : kTypes) {
            if (ext == extension) {
                return type;
            }
        }
    }
    return "text/html; charset=utf-8";
}

}  // namespace tarvine
