/*
 * Creates the offline store's folder and database file so that only their owner can read or write
 * them. Each function returns an Error whose text names the step, the path and the system's
 * message for the failure.
 */
#include "private_files.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvine::offline_files {

namespace fs = std::filesystem;

// create_directories also succeeds when the folder already exists, and the chmod that follows then
// tightens it. Only `dir` itself gets 0700; any parents it creates keep their default mode.
Result<Unit> make_private_dir(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        return Error{"create " + dir.string() + ": " + error.message()};
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        return Error{"chmod " + dir.string() + ": " + std::generic_category().message(errno)};
    }
    return Unit{};
}

// The file exists owner-only before SQLite opens it, and SQLite gives its journal the same mode.
Result<Unit> make_private_file(const fs::path& file) {
    // The mode argument applies only when the file is created, so an existing file keeps its old
    // mode until the fchmod below. O_NOFOLLOW makes the open fail if the last path component is a
    // symbolic link.
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return Error{"create " + file.string() + ": " + std::generic_category().message(errno)};
    }
    const int changed = ::fchmod(fd, S_IRUSR | S_IWUSR);
    // errno is saved before close, which may overwrite it.
    const int saved_errno = errno;
    ::close(fd);
    if (changed != 0) {
        return Error{"chmod " + file.string() + ": " +
                     std::generic_category().message(saved_errno)};
    }
    return Unit{};
}

}  // namespace tarvine::offline_files
