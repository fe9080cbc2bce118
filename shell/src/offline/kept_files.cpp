// Kept files: the bodies too large for a database row (audio), kept as files beside the store's
// database and counted, evicted and forgotten through the rows that name them.
#include <cerrno>
#include <chrono>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

#include "private_files.hpp"
#include "sqlite.hpp"
#include "tarvine/offline/offline_store.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilesDirName = "files";
// A partial download older than this was left by a run that ended without finishing it.
constexpr auto kAbandonedAfter = std::chrono::hours(24);

}  // namespace

Result<fs::path> OfflineStore::files_dir() {
    fs::path dir = m_file.parent_path() / kFilesDirName;
    auto made = offline_files::make_private_dir(dir);
    TARVINE_TRY(made);
    return dir;
}

Result<Unit> OfflineStore::sweep_files() {
    const fs::path dir = m_file.parent_path() / kFilesDirName;
    std::error_code error;
    if (!fs::exists(dir, error)) {
        return Unit{};
    }
    std::unordered_set<std::string> named;
    {
        auto db = sqlite::Database::open(m_file);
        TARVINE_TRY(db);
        auto select = sqlite::Statement::prepare(
            db.value(), "SELECT body FROM answers WHERE substr(key, 1, ?) = ?");
        TARVINE_TRY(select);
        select.value()
            .bind(static_cast<std::int64_t>(kKeptFileKeyPrefix.size()))
            .bind(kKeptFileKeyPrefix);
        for (;;) {
            auto row = select.value().step();
            TARVINE_TRY(row);
            if (!row.value()) {
                break;
            }
            named.insert(select.value().text(0));
        }
    }
    const auto now = fs::file_time_type::clock::now();
    fs::directory_iterator entries(dir, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path path = entries->path();
        const std::string name = path.filename().string();
        if (named.contains(name)) {
            continue;
        }
        std::error_code ignored;
        if (name.ends_with(kPartialFileSuffix)) {
            const auto written = fs::last_write_time(path, ignored);
            if (ignored || now - written < kAbandonedAfter) {
                continue;
            }
        }
        fs::remove(path, ignored);
    }
    if (error) {
        return Error{"sweep " + dir.string() + ": " + error.message()};
    }
    return Unit{};
}

}  // namespace tarvine
