#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tarvine/util/result.hpp"

namespace tarvine {

struct DownloadSettings {
    // The download directory, or nothing when the desktop names none (the Downloads folder of
    // the user's home is used then).
    // Empty: the desktop's DOWNLOAD user directory.
    std::function<std::optional<std::filesystem::path>()> directory;
    // The largest file taken: the body is held whole in memory before it is written.
    std::size_t max_bytes = std::size_t{1} << 30;
};

// Why a file name is refused: only a plain name inside the download directory is written.
// Nothing when the name is acceptable.
std::optional<std::string> refused_file_name(const std::string& filename);

// Fetches `url` with a plain GET (no user agent, no time-out, no credentials) and stores the body
// as `filename` in the download directory. The file appears whole or not at all: the body goes to
// a temporary file beside it, which is renamed over the target (a symbolic link there is
// replaced, not followed). The file gets the mode the umask gives; hidden names are refused.
// Answers the full path, or one of the page's failure texts: "Failed to create HTTP client: ",
// "Failed to download file: ", "HTTP error: <code> <reason>", "Failed to read response: ", "Failed
// to write file: ".
Result<std::string> download_and_save_file(const std::string& url, const std::string& filename,
                                           const DownloadSettings& settings = {});

}  // namespace tarvine
