#include "server/asset_arena.hpp"

#include <cstdint>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvine {

AssetArena AssetArena::allocate(std::size_t size) {
    AssetArena arena;
    if (size == 0) {
        return arena;
    }
    arena.m_size = size;
    const int fd = ::memfd_create("tarvine-assets", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0) {
        // Two views of one file: readers get the read-only one from the start, so nothing has
        // to move when writing ends. It is a private view (never written, so it maps the file's
        // own pages): a shared one would count as writable and keep the file from being sealed.
        void* read = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        void* write = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (read != MAP_FAILED && write != MAP_FAILED) {
            arena.m_fd = fd;
            arena.m_read = static_cast<const char*>(read);
            arena.m_write = static_cast<char*>(write);
            return arena;
        }
        if (read != MAP_FAILED) {
            ::munmap(read, size);
        }
        if (write != MAP_FAILED) {
            ::munmap(write, size);
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    arena.m_read = static_cast<const char*>(memory);
    arena.m_write = static_cast<char*>(memory);
    return arena;
}

AssetArena::~AssetArena() {
    release();
}

AssetArena::AssetArena(AssetArena&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_size(std::exchange(other.m_size, 0)),
      m_read(std::exchange(other.m_read, nullptr)),
      m_write(std::exchange(other.m_write, nullptr)) {}

AssetArena& AssetArena::operator=(AssetArena&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
        m_read = std::exchange(other.m_read, nullptr);
        m_write = std::exchange(other.m_write, nullptr);
    }
    return *this;
}

void AssetArena::release() noexcept {
    if (m_write != nullptr && m_write != m_read) {
        ::munmap(m_write, m_size);
    }
    if (m_read != nullptr) {
        ::munmap(const_cast<char*>(m_read), m_size);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_size = 0;
    m_read = nullptr;
    m_write = nullptr;
}

void AssetArena::seal() {
    if (m_write == nullptr) {
        return;
    }
    if (m_fd < 0) {
        ::mprotect(m_write, m_size, PROT_READ);
        m_write = nullptr;
        return;
    }
    ::munmap(m_write, m_size);
    m_write = nullptr;
    // With the writable view gone the write seal takes; should it not, the file is not handed to
    // sockets, since its bytes could no longer be trusted to stay as they are.
    if (::fcntl(m_fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) !=
        0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::optional<AssetArena::FileRange> AssetArena::locate(std::string_view view) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(m_read);
    const auto at = reinterpret_cast<std::uintptr_t>(view.data());
    if (m_fd < 0 || m_write != nullptr || at < begin || at + view.size() > begin + m_size) {
        return std::nullopt;
    }
    return FileRange{m_fd, static_cast<off_t>(at - begin), view.size()};
}

}  // namespace tarvine
