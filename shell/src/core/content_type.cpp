/*
 * Finds a content type by scanning the shared table for an exact, case-sensitive match of the text
 * after the last dot, or else returns the fallback.
 */
#include "tarvine/core/content_type.hpp"

#include "tarvine/util/content_types.hpp"

namespace tarvine {

std::string_view content_type_for(std::string_view decoded_path) {
    // The dot may sit in a directory name: "a.b/c" gives "b/c", which matches nothing.
    const std::size_t dot = decoded_path.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view extension = decoded_path.substr(dot + 1);
        for (const auto& [ext, type] : content_types::kByExtension) {
            if (ext == extension) {
                return type;
            }
        }
    }
    return content_types::kFallback;
}

}  // namespace tarvine
