/*
 * Keeps the session token in memory, backed by a file whose path comes from a locator callable.
 * read serves the cached token if there is one. Otherwise it reads the file outside the lock and
 * caches the result only if no write happened in the meantime, which a generation counter detects.
 * write updates the cache and bumps the generation under the lock, then removes the file or
 * rewrites it atomically. A process-wide instance places the file in the application data
 * directory.
 */
#include "tarvine/api/token_store.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "tarvine/util/atomic_file.hpp"
#include "tarvine/util/utf8.hpp"
#include "tarvine/util/xdg_paths.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTokenFileName = "session-token";

std::optional<std::string> read_token_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Unreadable, empty, or text that utf8_lossy would alter counts as no token, so nothing is
    // cached.
    if (in.bad() || text.empty() || utf8_lossy(text) != text) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

SessionTokenStore::SessionTokenStore(FileLocator locate_file)
    : m_locate_file(std::move(locate_file)) {}

SessionTokenStore::FileLocator SessionTokenStore::file_in(fs::path data_dir) {
    return
        [dir = std::move(data_dir)]() -> std::optional<fs::path> { return dir / kTokenFileName; };
}

std::optional<std::string> SessionTokenStore::read() {
    // Snapshot taken under the shared lock; compared after the unlocked file read to spot
    // intervening writes.
    std::uint64_t generation = 0;
    {
        std::shared_lock lock(m_lock);
        if (m_token) {
            return m_token;
        }
        generation = m_generation;
    }
    // An empty locator, or one yielding nullopt, means the token lives only in memory.
    const std::optional<fs::path> file = m_locate_file ? m_locate_file() : std::nullopt;
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::string> text = read_token_file(*file);
    if (!text) {
        return std::nullopt;
    }
    std::unique_lock lock(m_lock);
    // A write while the file was being read (a sign-out above all) is newer than what was read:
    // it wins, so a cleared token cannot come back from a stale read.
    if (m_generation != generation) {
        // Returns the newer in-memory value, which is nullopt after a clear.
        return m_token;
    }
    m_token = text;
    return text;
}

void SessionTokenStore::write(std::optional<std::string> token) {
    const bool clear = !token.has_value();
    std::string text = token.value_or(std::string());
    {
        std::unique_lock lock(m_lock);
        m_token = std::move(token);
        // Bumped before any file I/O, so a read already in flight discards its file contents.
        ++m_generation;
    }
    const std::optional<fs::path> file = m_locate_file ? m_locate_file() : std::nullopt;
    if (!file) {
        return;
    }
    // File errors are dropped; the in-memory token stays authoritative for this process.
    std::error_code ignored;
    if (clear) {
        fs::remove(*file, ignored);
        return;
    }
    fs::create_directories(file->parent_path(), ignored);
    // A bearer credential: owner-only, and never half-written.
    (void)write_file_atomically(*file, text, FileMode::OwnerOnly);
}

SessionTokenStore& session_token_store() {
    static SessionTokenStore store(
        []() -> std::optional<fs::path> { return application_data_dir() / kTokenFileName; });
    return store;
}

std::optional<std::string> get_session_token() {
    return session_token_store().read();
}

}  // namespace tarvine
