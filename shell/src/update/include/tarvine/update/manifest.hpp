#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tarvine/update/semver.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// How the running program was installed; recorded when it is built.
enum class PackageType { AppImage, Deb, Rpm, None };

std::string_view package_type_word(PackageType type);
PackageType package_type_from_word(std::string_view word);

// Where one package can be downloaded, and the text of its minisign signature file.
struct UpdateEntry {
    std::string url;
    std::string signature;
    std::string version;  // the manifest's version text, once the entry is offered
};

// The update manifest the download host publishes.
struct UpdateManifest {
    std::string version_text;
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, UpdateEntry> platforms;
    std::optional<UpdateEntry> flat;  // "url"/"signature" at the top, for per-target servers
};

// True for an RFC 3339 date-time such as "2026-12-01T08:30:00Z" or "…+02:00".
bool is_rfc3339(std::string_view text);

// Parses and validates a manifest; the error says what is wrong with it.
Result<UpdateManifest> parse_manifest(std::string_view json_text);

// The entry for this platform: "linux-x86_64-<package type>" first, then "linux-x86_64", or the
// flat form when the manifest has no platform table.
Result<UpdateEntry> select_entry(const UpdateManifest& manifest, PackageType type);

// The entry to install when the manifest offers a version greater than `current`; nothing when
// it does not (downgrades and reinstalls are never offered). An error when the manifest is
// newer but has no entry for this platform.
Result<std::optional<UpdateEntry>> pending_update(const UpdateManifest& manifest,
                                                  const SemanticVersion& current, PackageType type);

}  // namespace tarvine
