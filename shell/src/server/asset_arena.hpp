#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace tarvine {

// The memory the asset cache's files live in: one memory file, written once at start and then
// sealed read-only, so that a large file can be handed to a socket with sendfile instead of
// being copied through the process on every request. Where the system offers no memory file,
// plain anonymous memory is used and nothing can be located in a file.
class AssetArena {
  public:
    // Where bytes of the arena sit in its memory file.
    struct FileRange {
        int fd;
        off_t offset;
        std::size_t length;
    };

    AssetArena() = default;  // holds nothing
    // Room for `size` bytes, zero-filled and writable until seal().
    static AssetArena allocate(std::size_t size);

    ~AssetArena();
    AssetArena(AssetArena&& other) noexcept;
    AssetArena& operator=(AssetArena&& other) noexcept;
    AssetArena(const AssetArena&) = delete;
    AssetArena& operator=(const AssetArena&) = delete;

    std::size_t size() const { return m_size; }
    // The bytes as readers see them; stable for the arena's life.
    const char* bytes() const { return m_read; }
    // Where to fill the bytes in; null once sealed.
    char* writable() const { return m_write; }

    // Ends writing for good: the writable view goes away and the memory file is sealed against
    // every change, so views into bytes() can never change under a reader.
    void seal();

    // The file range of `view` when it lies wholly inside a sealed arena's memory file.
    std::optional<FileRange> locate(std::string_view view) const;

  private:
    void release() noexcept;

    int m_fd = -1;
    std::size_t m_size = 0;
    const char* m_read = nullptr;
    char* m_write = nullptr;
};

}  // namespace tarvine
