#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tarvine/offline/offline_store.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// The audio of queued episodes and narrations, kept so that the player plays them offline. A
// file is kept whole or not at all: larger than this, it is left to stream. Three hours of speech
// at 128 kbit/s, a long episode, is about 170 MiB; what is larger is mostly video, which is not
// worth a fifth of the default limit for one item.
inline constexpr std::uint64_t kMaxKeptAudioFileBytes = std::uint64_t{200} << 20;
// Audio never takes more than this share of the store's limit, so that a long queue cannot push
// out the articles and pictures, which are what reading offline is mostly about.
inline constexpr double kAudioShareOfLimit = 0.5;

struct AudioDownload {
    std::string content_type;
    std::uint64_t bytes = 0;
};

// Asked between pieces of a download: false ends it (stopping, the session changed). It may
// wait first (while the user's own requests are in flight).
using GoOn = std::function<bool()>;

// Downloads `url` into the new file `to` (owner-only), following redirects. Fails, leaving no
// file, on an error status, a body longer than `max_bytes` (also when announced so), a transfer
// error or when `go_on` answers false.
using AudioFetch =
    std::function<Result<AudioDownload>(const std::string& url, const std::filesystem::path& to,
                                        std::uint64_t max_bytes, const GoOn& go_on)>;
Result<AudioDownload> download_audio(const std::string& url, const std::filesystem::path& to,
                                     std::uint64_t max_bytes, const GoOn& go_on);

// The file name of the kept copy of `address` for `account`: a digest, so the directory shows
// neither the addresses nor whose they are.
std::string kept_audio_file_name(std::string_view account, std::string_view address);

// The bytes of the kept audio files in `dir`, downloads under way left out.
std::uint64_t kept_audio_bytes(const std::filesystem::path& dir);

enum class AudioKeeping { kept, already_kept, no_room, failed };

// Keeps the audio at `address` (the page's form of it) for `account` in `store`, unless a copy
// is kept already: downloaded beside the store, then recorded under kept_audio_key(address) with
// its size counted against the limit. It gets at most what is left of the audio's share of the
// limit, of the keeper's share (`keeper_room`), and kMaxKeptAudioFileBytes.
AudioKeeping keep_audio(OfflineStore& store, std::string_view account, const std::string& address,
                        std::uint64_t keeper_room, const AudioFetch& fetch, const GoOn& go_on);

}  // namespace tarvine
