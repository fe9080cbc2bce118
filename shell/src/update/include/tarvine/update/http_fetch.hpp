#pragma once

#include <chrono>
#include <string>

#include "tarvine/util/result.hpp"

namespace tarvine {

// How long a transfer may go without receiving a byte before it is given up. The update host
// is remote: without this, one that stops sending in the middle would hold the task for good.
struct FetchLimits {
    std::chrono::seconds stall = std::chrono::seconds(60);
};

// A plain GET with libcurl's defaults plus redirects: the body in memory, or the status and
// reason when the answer is not 2xx.
struct FetchedBody {
    long status = 0;
    std::string body;
};
Result<FetchedBody> fetch_to_memory(const std::string& url, FetchLimits limits = {});

// A GET written into the open descriptor `fd` from its current offset; the status decides
// success: outside 200–299 the error is "Download request failed with status: <code>". The
// caller owns the descriptor and what it has received so far.
Result<Unit> fetch_to_descriptor(const std::string& url, int fd, FetchLimits limits = {});

}  // namespace tarvine
