/*
 * Fetches a URL into memory with libcurl and saves the body atomically under a download directory,
 * answering the saved path. download_and_save_file vets the name with refused_file_name before any
 * network work, then points both libcurl callbacks at one Fetch: on_header feeds the head reader
 * and aborts at a non-2xx final head, and on_body appends the body up to max_bytes. After the
 * transfer the parsed status is checked before the libcurl code, then libcurl's recorded status,
 * and only then is the file written.
 */
#include "tarvine/api/download.hpp"

#include <optional>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/http/response_head.hpp"
#include "tarvine/util/atomic_file.hpp"
#include "tarvine/util/utf8.hpp"
#include "tarvine/util/xdg_paths.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

// Shared by on_header and on_body through HEADERDATA and WRITEDATA; it lives on
// download_and_save_file's stack for the whole transfer.
struct Fetch {
    ResponseHeadReader answer{Redirects::followed};
    std::string body;
    std::size_t max_bytes = 0;
    // Why a callback stopped the transfer; nothing may be thrown back through libcurl.
    std::optional<std::string> failure;
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// An error answer's body is not wanted: the transfer stops at the final head when it is not 2xx.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& fetch = *static_cast<Fetch*>(user);
    const std::size_t length = size * count;
    // Returning 0 makes libcurl abort the transfer, so an error answer's body is never read.
    return callback_without_throwing(fetch.failure, [&]() -> std::size_t {
        const bool final_head = fetch.answer.feed(std::string_view(data, length));
        return final_head && !is_success(fetch.answer.head().status) ? 0 : length;
    });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& fetch = *static_cast<Fetch*>(user);
    const std::size_t length = size * count;
    // Compared against the remaining room rather than body.size() + length, so the sum cannot
    // overflow; body never exceeds max_bytes, so the subtraction does not wrap. With max_bytes 10,
    // a body of 8 and length 3, 3 > 2 refuses the chunk.
    if (length > fetch.max_bytes - fetch.body.size()) {
        fetch.failure = "the file is larger than " + std::to_string(fetch.max_bytes) + " bytes";
        return 0;
    }
    return callback_without_throwing(fetch.failure, [&] {
        fetch.body.append(data, length);
        return length;
    });
}

std::string http_error(long status) {
    std::string text = "HTTP error: " + std::to_string(status) + " ";
    const std::string_view reason = reason_phrase(status);
    // With no phrase for the code, e.g. 799 gives "HTTP error: 799 <unknown status code>".
    text += reason.empty() ? "<unknown status code>" : reason;
    return text;
}

}  // namespace

std::optional<std::string> refused_file_name(const std::string& filename) {
    // "." is refused here; ".." is caught by the later substring check.
    if (filename.empty() || filename == ".") {
        return "the file name is empty";
    }
    if (filename.find('\0') != std::string::npos) {
        return "the file name contains a NUL byte";
    }
    if (filename.front() == '/') {
        return "the file name is an absolute path";
    }
    if (filename.find('/') != std::string::npos) {
        return "the file name contains \"/\"";
    }
    if (filename.find("..") != std::string::npos) {
        return "the file name contains \"..\"";
    }
    // A hidden name could plant a shell start-up file when the download directory is the home.
    if (filename.front() == '.') {
        return "the file name begins with \".\"";
    }
    return std::nullopt;
}

Result<std::string> download_and_save_file(const std::string& url, const std::string& filename,
                                           const DownloadSettings& settings) {
    // A name that would leave the download directory is refused before anything is fetched.
    if (auto reason = refused_file_name(filename)) {
        return Error{"Failed to write file: " + *reason};
    }

    auto created = create_curl_handle();
    TARVINE_TRY_STAGE(created, "Failed to create HTTP client: ");
    CURL* curl = created.value().get();
    auto parsed = parse_absolute_url(url);
    TARVINE_TRY_STAGE(parsed, "Failed to download file: ");

    Fetch fetch;
    fetch.max_bytes = settings.max_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_CURLU, parsed.value().get());
    if (auto preset = apply_download_preset(curl); !preset) {
        return Error{"Failed to create HTTP client: " + preset.error()};
    }
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetch);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);

    const CURLcode rc = curl_easy_perform(curl);
    // Checked before rc because on_header's abort leaves rc as an error, and the status is the
    // more useful report.
    if (fetch.answer.done() && !is_success(fetch.answer.head().status)) {
        return Error{http_error(fetch.answer.head().status)};
    }
    if (rc != CURLE_OK) {
        // A callback's own reason, such as the size limit, takes precedence over libcurl's text;
        // done() tells a failure after the head from one before it.
        const std::string description = fetch.failure.value_or(curl_error_text(rc, error_buffer));
        return Error{
            (fetch.answer.done() ? "Failed to read response: " : "Failed to download file: ") +
            description};
    }
    long status = 0;
    // libcurl's own record of the status covers a successful transfer where the head reader did
    // not report a final head.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        return Error{http_error(status)};
    }

    const std::optional<fs::path> configured =
        settings.directory ? settings.directory() : user_download_dir();
    // Never the working directory, which may be anything the program was started from.
    const fs::path path = configured.value_or(user_home_dir() / "Downloads") / filename;
    // An empty string from write_file_atomically means success.
    if (std::string problem = write_file_atomically(path, fetch.body, FileMode::FollowUmask);
        !problem.empty()) {
        return Error{"Failed to write file: " + problem};
    }
    return utf8_lossy(path.string());
}

}  // namespace tarvine
