#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvine/util/result.hpp"

namespace tarvine {

// What is downloaded ahead of time for reading offline.
enum class KeepChoice {
    // Nothing: only what the user reads is kept.
    None,
    // Saved articles and the playback queue.
    Saved,
    // Those, and the newest unread articles of every feed.
    SavedAndUnread,
};

// The words the page uses: "none", "saved", "saved_and_unread".
std::string_view keep_choice_word(KeepChoice choice);
std::optional<KeepChoice> keep_choice_from_word(std::string_view word);

// The limits the page may set the store's size to, in MiB.
inline constexpr std::int64_t kMinOfflineLimitMib = 1;
inline constexpr std::int64_t kMaxOfflineLimitMib = 1 << 20;  // 1 TiB

// This computer's settings for reading offline: a store on this computer has limits of this
// computer, so they live beside the theme file, not in the account's preferences.
struct KeepingSettings {
    // Saved articles are few and chosen by the user, so they are kept unless told otherwise; the
    // newest unread of every feed can be thousands of articles with pictures, which the user
    // opts into.
    KeepChoice choice = KeepChoice::Saved;
    std::uint64_t limit_bytes = std::uint64_t{1} << 30;
};

// The file in the application data directory.
std::filesystem::path keeping_settings_path(const std::filesystem::path& data_dir);

// The settings in `file`; the defaults when it is missing or unreadable, and a default for each
// value it lacks or holds out of range (a damaged file must not stop keeping).
KeepingSettings read_keeping_settings(const std::filesystem::path& file);
// Writes `settings` owner-only and atomically; answers the error's description.
Result<Unit> write_keeping_settings(const std::filesystem::path& file,
                                    const KeepingSettings& settings);

// {"keep": word, "limit_mib": n}, the form of the file and of the page's commands.
nlohmann::json keeping_settings_to_json(const KeepingSettings& settings);
// Reads the page's {"keep", "limit_mib"}; the error names what does not fit.
Result<KeepingSettings> keeping_settings_from_json(const nlohmann::json& value);

}  // namespace tarvine
