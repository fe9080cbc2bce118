/*
 * Parses and checks the JSON update manifest, then decides which package entry, if any, this
 * installation should take. `parse_manifest` checks the version, the optional notes and
 * publication date, and either a "platforms" table or a flat top-level url/signature.
 * `select_entry` picks an entry by package type. `pending_update` combines that choice with a
 * version comparison. The package-type words are the ones used in platform keys such as
 * "linux-x86_64-deb".
 */
#include "tarvine/update/manifest.hpp"

#include <nlohmann/json.hpp>

namespace tarvine {

namespace {

using Json = nlohmann::json;

// Reads exactly `count` decimal digits at `pos`; it fails, leaving `value` partly built, on a
// short text or a non-digit.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not. `month` must already be in 1..12,
// which the caller's short-circuit guarantees before indexing.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

Result<UpdateEntry> parse_entry(const Json& value, const std::string& where) {
    if (!value.is_object()) {
        return Error{where + " is not an object"};
    }
    const auto url = value.find("url");
    const auto signature = value.find("signature");
    if (url == value.end() || !url->is_string()) {
        return Error{where + " has no \"url\" text"};
    }
    if (signature == value.end() || !signature->is_string()) {
        return Error{where + " has no \"signature\" text"};
    }
    // The version stays empty here; `pending_update` fills it only once the entry is offered.
    return UpdateEntry{url->get<std::string>(), signature->get<std::string>(), {}};
}

}  // namespace

std::string_view package_type_word(PackageType type) {
    switch (type) {
        case PackageType::AppImage:
            return "appimage";
        case PackageType::Deb:
            return "deb";
        case PackageType::Rpm:
            return "rpm";
        case PackageType::None:
            break;
    }
    // None has no word, and `package_type_from_word` never matches it because its loop leaves None
    // out.
    return "";
}

PackageType package_type_from_word(std::string_view word) {
    for (const PackageType type : {PackageType::AppImage, PackageType::Deb, PackageType::Rpm}) {
        if (package_type_word(type) == word) {
            return type;
        }
    }
    return PackageType::None;
}

bool is_rfc3339(std::string_view t) {
    // full-date "T" full-time, where full-time is HH:MM:SS[.frac] followed by Z or ±HH:MM.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size check of 20 guarantees that index 19 can be read below; 20 is the length of the
    // shortest form, "2026-12-01T08:30:00Z". A lower-case "t" or a space is accepted as the
    // separator.
    if (!digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, month) ||
        t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') ||
        !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
        !digits(t, 17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return false;
    }
    std::size_t pos = 19;
    // A fraction, when present, needs at least one digit after the dot.
    if (t[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
            ++pos;
        }
        if (pos == start) {
            return false;
        }
    }
    if (pos == t.size()) {
        return false;
    }
    if (t[pos] == 'Z' || t[pos] == 'z') {
        return pos + 1 == t.size();
    }
    int offset_hour = 0, offset_minute = 0;
    // An offset must end the text exactly, for example "+02:00" at pos 19 gives a size of 25.
    return (t[pos] == '+' || t[pos] == '-') && pos + 6 == t.size() &&
           digits(t, pos + 1, 2, offset_hour) && t[pos + 3] == ':' &&
           digits(t, pos + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Result<UpdateManifest> parse_manifest(std::string_view json_text) {
    // Parsing without exceptions: malformed text comes back as a discarded value rather than
    // throwing.
    const Json doc = Json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return Error{"the update manifest is not a JSON object"};
    }
    UpdateManifest manifest;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) {
        return Error{"the update manifest has no \"version\" text"};
    }
    manifest.version_text = version->get<std::string>();
    // Tolerate a leading "v" as release tooling often writes it.
    std::string_view bare = manifest.version_text;
    if (bare.starts_with('v')) {
        bare.remove_prefix(1);
    }
    const auto parsed = SemanticVersion::parse(bare);
    if (!parsed) {
        return Error{"the update manifest's version \"" + manifest.version_text +
                     "\" is not a semantic version"};
    }
    // The comparison uses the version without the "v", while `version_text` keeps the text as
    // written.
    manifest.version = *parsed;

    // A null "notes" or "pub_date" counts as absent rather than as a type error.
    if (const auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
        if (!notes->is_string()) {
            return Error{"the update manifest's \"notes\" is not text"};
        }
        manifest.notes = notes->get<std::string>();
    }
    if (const auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
        if (!date->is_string() || !is_rfc3339(date->get<std::string>())) {
            return Error{"the update manifest's \"pub_date\" is not an RFC 3339 date-time"};
        }
        manifest.pub_date = date->get<std::string>();
    }
    // With a "platforms" table the top-level url/signature is ignored and `flat` stays empty.
    if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
        if (!platforms->is_object()) {
            return Error{"the update manifest's \"platforms\" is not an object"};
        }
        for (const auto& [key, value] : platforms->items()) {
            auto entry = parse_entry(value, "platform `" + key + "`");
            TARVINE_TRY_STAGE(entry, "the update manifest's ");
            manifest.platforms.emplace(key, std::move(entry).value());
        }
    } else {
        auto entry = parse_entry(doc, "top level");
        // The specific reason from `parse_entry` is replaced by one message naming both accepted
        // shapes.
        if (!entry) {
            return Error{
                "the update manifest has neither \"platforms\" nor a \"url\" and "
                "\"signature\" at its top level"};
        }
        manifest.flat = std::move(entry).value();
    }
    return manifest;
}

Result<UpdateEntry> select_entry(const UpdateManifest& manifest, PackageType type) {
    // A flat entry wins regardless of the package type.
    if (manifest.flat) {
        return *manifest.flat;
    }
    const std::string base = "linux-x86_64";
    if (type != PackageType::None) {
        const auto it = manifest.platforms.find(base + "-" + std::string(package_type_word(type)));
        if (it != manifest.platforms.end()) {
            return it->second;
        }
    }
    if (const auto it = manifest.platforms.find(base); it != manifest.platforms.end()) {
        return it->second;
    }
    // For Deb the text names both keys, for example "the platform `linux-x86_64-deb` or
    // `linux-x86_64` was not found…"; for None it names only `linux-x86_64`.
    return Error{"the platform `" + base +
                 (type != PackageType::None
                      ? "-" + std::string(package_type_word(type)) + "` or `" + base
                      : "") +
                 "` was not found in the update manifest's platforms"};
}

Result<std::optional<UpdateEntry>> pending_update(const UpdateManifest& manifest,
                                                  const SemanticVersion& current,
                                                  PackageType type) {
    // An equal version counts as no update, so a reinstall of the running version is never
    // offered.
    if (compare(manifest.version, current) <= 0) {
        return std::optional<UpdateEntry>();
    }
    auto entry = select_entry(manifest, type);
    TARVINE_TRY(entry);
    UpdateEntry offered = std::move(entry).value();
    // Carries the manifest's own text, a leading "v" included.
    offered.version = manifest.version_text;
    return std::optional<UpdateEntry>(std::move(offered));
}

}  // namespace tarvine
