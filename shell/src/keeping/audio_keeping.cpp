/*
 * Downloads audio files with libcurl and keeps them in the offline store's files directory, under
 * names hashed from the account and the address. keep_audio first checks whether the file is
 * already kept. Next it works out the room left, as the smallest of the per-file maximum, the
 * audio share of the store limit less what is already kept, and the caller's room. It then has the
 * given fetch function write a partial file, records the row and renames the partial file into
 * place. download_audio is the fetch that writes the body to disk, capped in size and stopped on a
 * stall or when go_on says stop.
 */
#include "tarvine/keeping/audio_keeping.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <curl/curl.h>
#include <sodium.h>

#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/image_relays/audio_relay.hpp"
#include "tarvine/util/build_config.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

// A connection that cannot be made this long is not waited for; a host that sends nothing for a
// minute has stalled.
constexpr long kConnectTimeoutMs = 15000;
// Used with a low-speed limit of one byte per second, so a transfer slower than that for sixty
// seconds is ended.
constexpr long kStalledAfterSeconds = 60;

// State shared by the write and progress callbacks of one download; go_on must outlive the
// transfer, and too_long tells a refusal for size apart from a failed write.
struct Download {
    int fd = -1;
    std::uint64_t max_bytes = 0;
    std::uint64_t written = 0;
    bool too_long = false;
    const GoOn* go_on = nullptr;
};

// A piece that would pass max_bytes is refused before any of it is written: with max 100, written
// 90 and a piece of 20, 110 > 100, so 0 is returned and libcurl ends with a write error.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& download = *static_cast<Download*>(user);
    const std::size_t length = size * count;
    if (download.written + length > download.max_bytes) {
        download.too_long = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(download.fd, data + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    download.written += length;
    return length;
}

// Any nonzero return makes libcurl abort the transfer, so a false go_on stops the download.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& download = *static_cast<Download*>(user);
    return (*download.go_on)() ? 0 : 1;
}

// The error_code overload makes a missing or unreadable path count as not kept instead of
// throwing.
bool is_kept_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

Result<AudioDownload> download_audio(const std::string& url, const fs::path& to,
                                     std::uint64_t max_bytes, const GoOn& go_on) {
    auto handle = create_curl_handle();
    TARVINE_TRY(handle);
    CURL* curl = handle.value().get();
    const std::string agent(build_config::kHttpUserAgent);
    auto preset = apply_download_preset(curl);
    TARVINE_TRY(preset);
    // O_TRUNC overwrites a partial file left by an earlier attempt, and O_NOFOLLOW refuses a
    // symbolic link as the final component.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return Error{"create " + to.string() + ": " + std::generic_category().message(errno)};
    }
    Download download{fd, max_bytes, 0, false, &go_on};
    std::array<char, CURL_ERROR_SIZE> error{};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // This rejects a body whose announced length is too large; on_body enforces the same cap when
    // no length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStalledAfterSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &download);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
    const CURLcode code = curl_easy_perform(curl);
    // The result of close is checked as well, and on any failure the file is removed.
    const int closed = ::close(fd);
    if (code != CURLE_OK || closed != 0) {
        std::error_code ignored;
        fs::remove(to, ignored);
        // Both ways of hitting the size cap give the same message.
        if (download.too_long || code == CURLE_FILESIZE_EXCEEDED) {
            return Error{"larger than " + std::to_string(max_bytes) + " bytes"};
        }
        return Error{code != CURLE_OK ? curl_error_text(code, error.data()) : "close failed"};
    }
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // libcurl gives a null type when the answer has none, which becomes an empty string.
    return AudioDownload{type != nullptr ? std::string(type) : std::string(), download.written};
}

std::string kept_audio_file_name(std::string_view account, std::string_view address) {
    std::array<unsigned char, 32> digest{};
    crypto_generichash_state state;
    // A 32-byte digest gives 64 hex digits, plus the terminator, which is why hex holds 65.
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(account.data()),
                              account.size());
    // The zero byte keeps the pair ("ab", "c") from hashing the same as ("a", "bc").
    const unsigned char separator = 0;
    crypto_generichash_update(&state, &separator, 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(address.data()),
                              address.size());
    crypto_generichash_final(&state, digest.data(), digest.size());
    std::array<char, 65> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data()) + ".audio";
}

std::uint64_t kept_audio_bytes(const fs::path& dir) {
    std::uint64_t total = 0;
    std::error_code error;
    fs::directory_iterator entries(dir, error);
    // increment(error) ends the loop on the first error, leaving the total counted so far.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code ignored;
        const fs::path& path = entries->path();
        if (path.extension().string() == OfflineStore::kPartialFileSuffix || !is_kept_file(path)) {
            continue;
        }
        const std::uintmax_t size = fs::file_size(path, ignored);
        // A file whose size cannot be read adds nothing.
        total += ignored ? 0 : static_cast<std::uint64_t>(size);
    }
    return total;
}

AudioKeeping keep_audio(OfflineStore& store, std::string_view account, const std::string& address,
                        std::uint64_t keeper_room, const AudioFetch& fetch, const GoOn& go_on) {
    auto dir = store.files_dir();
    if (!dir) {
        return AudioKeeping::failed;
    }
    const std::string key = kept_audio_key(address);
    const std::string name = kept_audio_file_name(account, address);
    const fs::path file = dir.value() / name;
    // An audio file does not change under its address: once kept, it is kept until evicted.
    if (auto at = store.kept_at(account, key); at && at.value() && is_kept_file(file)) {
        return AudioKeeping::already_kept;
    }
    const auto share =
        static_cast<std::uint64_t>(kAudioShareOfLimit * static_cast<double>(store.max_bytes()));
    const std::uint64_t kept = kept_audio_bytes(dir.value());
    // With a share of 1000 bytes and 1200 already kept, the subtraction would underflow, so the
    // room becomes 0 instead.
    const std::uint64_t room =
        std::min({kMaxKeptAudioFileBytes, share > kept ? share - kept : 0, keeper_room});
    if (room == 0) {
        return AudioKeeping::no_room;
    }
    // The suffix keeps this file out of kept_audio_bytes while it is written.
    const fs::path partial = dir.value() / (name + std::string(OfflineStore::kPartialFileSuffix));
    auto fetched = fetch(address, partial, room, go_on);
    if (!fetched) {
        return AudioKeeping::failed;
    }
    KeptAnswer answer;
    answer.content_type = fetched.value().content_type;
    answer.body = name;
    answer.file_bytes = fetched.value().bytes;
    // The row first, then the file under its name: a sweep in between leaves the partial file
    // alone, and a look-up in between finds no file and answers as if nothing were kept.
    std::error_code error;
    if (!store.keep(account, key, std::move(answer))) {
        fs::remove(partial, error);
        return AudioKeeping::failed;
    }
    fs::rename(partial, file, error);
    if (error) {
        fs::remove(partial, error);
        return AudioKeeping::failed;
    }
    return AudioKeeping::kept;
}

}  // namespace tarvine
