#pragma once

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace tarvine {

// A plain GET with libcurl's defaults plus redirects: the body in memory, or the status and
// reason when the answer is not 2xx.
struct FetchedBody {
    long status = 0;
    std::string body;
};
Result<FetchedBody> fetch_to_memory(const std::string& url);

// A GET streamed into `path`; the status decides success: outside 200–299 the error is
// "Download request failed with status: <code>" and the file is removed.
Result<Unit> fetch_to_file(const std::string& url, const std::filesystem::path& path);

}  // namespace tarvine
