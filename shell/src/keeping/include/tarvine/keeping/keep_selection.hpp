#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/api/api_types.hpp"
#include "tarvine/keeping/keeping_settings.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// A GET of a path of the service's API for the session being kept for. A rejection means no
// answer came (the run stops); any status is an answer.
using ApiRead = std::function<Result<ApiResponse>(const std::string& path)>;

// One article or episode to keep.
struct KeepTarget {
    std::string item_id;
    // A queued article: the player reads its narration, which is kept too, with its audio.
    bool narration = false;
    // A queued episode's audio, to be kept for the player; empty for anything else.
    std::string audio_url;
};

// The most saved items walked, and the unread ones of each feed.
inline constexpr int kMaxSavedKept = 1000;
inline constexpr int kUnreadKeptPerFeed = 50;

// What `choice` asks to keep, read from the service through `read`, in the order it is kept:
// saved items (newest saved first), then the playback queue (with the audio of its episodes),
// then the newest unread articles of each feed; each item once. A list the service refuses (any
// non-2xx) is left out; a read that gets no answer fails the selection.
Result<std::vector<KeepTarget>> select_to_keep(KeepChoice choice, const ApiRead& read);

// The item's id as the page puts it in a path (encodeURIComponent).
std::string item_path_segment(std::string_view id);
// The key the page's own read of the item is kept under, and the path the keeper reads it from:
// with mark_read=false, since reading ahead must not mark anything read.
std::string kept_item_key(std::string_view id);
std::string item_read_path(std::string_view id);
std::string kept_narration_key(std::string_view id);
std::string narration_read_path(std::string_view id);

// The pictures an item record shows (its artwork, its feed's icon and the images of its content),
// each once, at most `limit`, in the form the page asks the image relay for them.
std::vector<std::string> pictures_of(const nlohmann::json& item, std::size_t limit = 24);

}  // namespace tarvine
