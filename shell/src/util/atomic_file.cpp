#include "tarvine/util/atomic_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvine {

namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

// The longest name the directory's file system takes (255 on the usual ones).
std::size_t name_limit(const std::filesystem::path& dir) {
    const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string random_suffix() {
    constexpr std::string_view kSymbols =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::uint8_t, kSuffixLength> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        }
    }
    std::string suffix;
    for (const std::uint8_t byte : bytes) {
        suffix += kSymbols[byte % kSymbols.size()];
    }
    return suffix;
}

struct TempFile {
    int fd = -1;
    std::string path;
};

// Creates ".<name>.<random>" beside the target, exclusively and without following a link. The
// name part is shortened so that the temporary name fits where the target's own name fits.
TempFile create_temp_beside(const std::filesystem::path& path, ::mode_t mode) {
    const std::filesystem::path dir = path.parent_path();
    const std::size_t room = name_limit(dir) - std::min(name_limit(dir), 2 + kSuffixLength);
    const std::string name = path.filename().string().substr(0, room);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        TempFile temp;
        temp.path = (dir / ("." + name + "." + random_suffix())).string();
        temp.fd =
            ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (temp.fd >= 0 || errno != EEXIST) {
            return temp;
        }
    }
    errno = EEXIST;
    return {};
}

}  // namespace

std::string write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                  FileMode mode) {
    // The kernel applies the umask to the creation mode; the other modes are then set exactly.
    const TempFile temp = create_temp_beside(path, mode == FileMode::FollowUmask ? 0666 : 0600);
    const int fd = temp.fd;
    if (fd < 0) {
        return std::strerror(errno);
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.path.c_str());
        return std::string(std::strerror(error));
    };
    if (mode != FileMode::FollowUmask &&
        ::fchmod(fd, mode == FileMode::OwnerOnly ? 0600 : 0644) != 0) {
        return fail(errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.path.c_str());
        return std::strerror(error);
    }
    // rename() replaces a symbolic link at the target instead of writing through it.
    if (::rename(temp.path.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.path.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace tarvine
