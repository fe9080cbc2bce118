/*
 * Offline keeping settings are turned into and out of JSON, with the choice as a word and the
 * limit in whole MiB. Parsing from a command is strict: each field is required and range-checked.
 * Reading the file is lenient: a field that is missing or bad falls back to its default without
 * losing the other field. Writing creates the directory and replaces the file atomically with
 * owner-only access.
 */
#include "tarvine/keeping/keeping_settings.hpp"

#include <fstream>
#include <iterator>

#include "tarvine/util/atomic_file.hpp"

namespace tarvine {

namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMib = std::uint64_t{1} << 20;

}  // namespace

std::string_view keep_choice_word(KeepChoice choice) {
    switch (choice) {
        case KeepChoice::None:
            return "none";
        case KeepChoice::Saved:
            return "saved";
        case KeepChoice::SavedAndUnread:
            return "saved_and_unread";
    }
    // Reached only for a value outside the enumerators; it reads as saved.
    return "saved";
}

// Matches against keep_choice_word so both directions use the same words; an unknown word gives
// nothing.
std::optional<KeepChoice> keep_choice_from_word(std::string_view word) {
    for (const KeepChoice choice :
         {KeepChoice::None, KeepChoice::Saved, KeepChoice::SavedAndUnread}) {
        if (keep_choice_word(choice) == word) {
            return choice;
        }
    }
    return std::nullopt;
}

std::filesystem::path keeping_settings_path(const std::filesystem::path& data_dir) {
    return data_dir / "offline-keeping.json";
}

Json keeping_settings_to_json(const KeepingSettings& settings) {
    // The byte limit is divided down to whole MiB, so 1.5 MiB worth of bytes shows as 1.
    return Json{{"keep", keep_choice_word(settings.choice)},
                {"limit_mib", static_cast<std::int64_t>(settings.limit_bytes / kMib)}};
}

Result<KeepingSettings> keeping_settings_from_json(const Json& value) {
    if (!value.is_object()) {
        return Error{"offline keeping: settings must be an object"};
    }
    KeepingSettings settings;
    const auto keep = value.find("keep");
    if (keep == value.end() || !keep->is_string()) {
        return Error{"offline keeping: keep must be one of none, saved, saved_and_unread"};
    }
    const auto choice = keep_choice_from_word(keep->get<std::string>());
    if (!choice) {
        return Error{"offline keeping: keep must be one of none, saved, saved_and_unread, not " +
                     keep->get<std::string>()};
    }
    settings.choice = *choice;
    const auto limit = value.find("limit_mib");
    if (limit == value.end() || !limit->is_number_integer()) {
        return Error{"offline keeping: limit_mib must be a whole number of MiB"};
    }
    const auto mib = limit->get<std::int64_t>();
    // The range is checked before multiplying, so the product stays within the bounded range; for
    // example, 512 becomes 536870912 bytes.
    if (mib < kMinOfflineLimitMib || mib > kMaxOfflineLimitMib) {
        return Error{"offline keeping: limit_mib must be between " +
                     std::to_string(kMinOfflineLimitMib) + " and " +
                     std::to_string(kMaxOfflineLimitMib) + ", not " + std::to_string(mib)};
    }
    settings.limit_bytes = static_cast<std::uint64_t>(mib) * kMib;
    return settings;
}

KeepingSettings read_keeping_settings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or unreadable file gives empty text. Parsing without exceptions then gives a
    // non-object value, which leads to the defaults.
    const Json value = Json::parse(text, nullptr, false);
    KeepingSettings settings;
    if (!value.is_object()) {
        return settings;
    }
    // Each value on its own: a bad limit does not cost the user their choice.
    if (const auto keep = value.find("keep"); keep != value.end() && keep->is_string()) {
        settings.choice = keep_choice_from_word(keep->get<std::string>()).value_or(settings.choice);
    }
    // The strict parser is reused on the valid choice plus the file's limit. A missing limit keeps
    // the default already in the object, and an invalid limit fails the parse, so the default
    // stays.
    Json limit_only = keeping_settings_to_json(settings);
    if (const auto limit = value.find("limit_mib"); limit != value.end()) {
        limit_only["limit_mib"] = *limit;
    }
    if (auto parsed = keeping_settings_from_json(limit_only)) {
        settings.limit_bytes = parsed.value().limit_bytes;
    }
    return settings;
}

Result<Unit> write_keeping_settings(const std::filesystem::path& file,
                                    const KeepingSettings& settings) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return Error{"offline keeping: " + file.parent_path().string() + ": " + error.message()};
    }
    const std::string failure =
        write_file_atomically(file, keeping_settings_to_json(settings).dump(), FileMode::OwnerOnly);
    if (!failure.empty()) {
        return Error{"offline keeping: " + failure};
    }
    return Unit{};
}

}  // namespace tarvine
