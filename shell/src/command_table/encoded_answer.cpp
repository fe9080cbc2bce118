#include "tarvine/command_table/encoded_answer.hpp"

#include <algorithm>
#include <mutex>

namespace tarvine {

using Json = nlohmann::json;

namespace {

// Buffers smaller than this come cheaply from the allocator; larger ones than the other bound
// would hold too much memory while the program idles.
constexpr std::size_t kSmallestKeptBuffer = std::size_t{256} << 10;
constexpr std::size_t kLargestKeptBuffer = std::size_t{32} << 20;
constexpr std::size_t kKeptBuffers = 2;

struct RecordBufferPool {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> buffers;
};

RecordBufferPool& record_buffer_pool() {
    static RecordBufferPool pool;
    return pool;
}

}  // namespace

Json pre_encoded_json(std::vector<std::uint8_t> text) {
    return Json::binary(std::move(text), kPreEncodedJsonSubtype);
}

std::optional<std::string_view> pre_encoded_json_text(const Json& value) {
    if (!value.is_binary()) {
        return std::nullopt;
    }
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != kPreEncodedJsonSubtype) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string answer_text(Result<Json>& result) {
    const auto dump = [](const Json& value) {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (!result.ok()) {
        return dump(Json{{"error", result.error()}});
    }
    if (const auto text = pre_encoded_json_text(result.value())) {
        std::string answer;
        answer.reserve(text->size() + 7);
        answer.append("{\"ok\":").append(*text).push_back('}');
        // The text has been copied: its buffer serves the next large answer.
        recycle_record_text(std::move(result.value().get_binary()));
        return answer;
    }
    return dump(Json{{"ok", result.value()}});
}

std::vector<std::uint8_t> take_record_buffer(std::size_t capacity) {
    if (capacity >= kSmallestKeptBuffer) {
        RecordBufferPool& pool = record_buffer_pool();
        std::lock_guard lock(pool.mutex);
        const auto fits =
            std::find_if(pool.buffers.begin(), pool.buffers.end(),
                         [capacity](const auto& kept) { return kept.capacity() >= capacity; });
        if (fits != pool.buffers.end()) {
            std::vector<std::uint8_t> buffer = std::move(*fits);
            pool.buffers.erase(fits);
            return buffer;
        }
    }
    std::vector<std::uint8_t> buffer;
    buffer.reserve(capacity);
    return buffer;
}

void recycle_record_text(std::vector<std::uint8_t> text) {
    if (text.capacity() < kSmallestKeptBuffer || text.capacity() > kLargestKeptBuffer) {
        return;
    }
    // Its size stays: growing a vector's size zeroes the new part, and the next text is written
    // over the old one anyway.
    RecordBufferPool& pool = record_buffer_pool();
    std::lock_guard lock(pool.mutex);
    if (pool.buffers.size() < kKeptBuffers) {
        pool.buffers.push_back(std::move(text));
        return;
    }
    // Keep the larger ones: they serve every answer the smaller ones would.
    auto smallest =
        std::min_element(pool.buffers.begin(), pool.buffers.end(),
                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < text.capacity()) {
        *smallest = std::move(text);
    }
}

}  // namespace tarvine
