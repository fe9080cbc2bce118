/*
 * Makes a fresh mkdtemp directory holding one exclusively created file, and ties both the
 * descriptor and the directory to one movable object whose destructor closes the one and removes
 * the other.
 */
#include "private_download.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tarvine {

namespace fs = std::filesystem;

Result<PrivateDownload> PrivateDownload::create(const fs::path& parent,
                                                std::string_view file_name) {
    // mkdtemp makes the directory with mode 0700 and never reuses an existing name.
    std::string pattern = (parent / "tarvine-update-XXXXXX").string();
    // mkdtemp rewrites the six X's in place, so pattern then holds the real directory's name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error{"cannot make a private download directory in " + parent.string() + ": " +
                     std::strerror(errno)};
    }
    fs::path directory = pattern;
    // filename() keeps only the last component, so a name such as "../x" still lands inside the
    // new directory as "x".
    fs::path path = directory / fs::path(file_name).filename();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        // A failed open would leave the new directory behind, so it is removed before reporting.
        fs::remove_all(directory, ignored);
        return Error{"cannot create " + path.string() + ": " + reason};
    }
    return PrivateDownload(std::move(directory), std::move(path), fd);
}

PrivateDownload::PrivateDownload(PrivateDownload&& other) noexcept
    : m_directory(std::move(other.m_directory)),
      m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)) {
    // Moving a path need not empty the source, so clearing it stops the moved-from destructor from
    // deleting the directory this object now owns.
    other.m_directory.clear();
}

PrivateDownload::~PrivateDownload() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_directory.empty()) {
        std::error_code ignored;
        fs::remove_all(m_directory, ignored);
    }
}

}  // namespace tarvine
