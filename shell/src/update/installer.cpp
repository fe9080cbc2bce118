/*
 * Installs downloaded update packages. `install_appimage` swaps the running AppImage for a staged
 * copy, keeping a backup until the swap is done. `install_deb` hands the package to dpkg through
 * pkexec, using a caller-supplied `CommandRunner`. `run_command` is the default runner.
 */
#include "tarvine/update/installer.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvine {

namespace fs = std::filesystem;

// Spawns with `posix_spawnp` and blocks until the child exits. -1 covers an empty argv, a failed
// spawn, a failed wait and death by a signal.
int run_command(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        // The cast only satisfies the `char* const[]` signature; the strings outlive the child's
        // start.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Retries only on EINTR; any other wait failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result<Unit> install_appimage(const fs::path& package, const fs::path& target) {
    // A hidden name in the same directory, for example "/opt/App.AppImage" stages as
    // "/opt/.App.AppImage.update".
    const fs::path staged = target.parent_path() / ("." + target.filename().string() + ".update");
    const fs::path backup = target.string() + ".old";
    std::error_code ec;

    // Stage the new program in the target's directory, so the final rename cannot cross file
    // systems, and make sure its bytes are on disk before it replaces anything.
    fs::copy_file(package, staged, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return Error{"install: cannot stage the new program: " + ec.message()};
    }
    if (::chmod(staged.c_str(), 0755) != 0) {
        const std::string reason = std::strerror(errno);
        fs::remove(staged, ec);
        return Error{"install: cannot make the new program executable: " + reason};
    }
    if (const int fd = ::open(staged.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }

    // Cleared first because `link` fails when the backup name already exists.
    fs::remove(backup, ec);
    // A hard link keeps the old program without copying it; a full copy is the fallback when
    // linking is refused.
    if (::link(target.c_str(), backup.c_str()) != 0) {
        fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove(staged, ec);
            return Error{"install: cannot keep the current program: " + ec.message()};
        }
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        fs::remove(staged, ec);
        // Puts the backup back only when the target is gone; if the old target is still there, the
        // backup is dropped.
        if (!fs::exists(target, ec)) {
            ::rename(backup.c_str(), target.c_str());
        } else {
            fs::remove(backup, ec);
        }
        return Error{"install: cannot replace the program: " + reason};
    }
    fs::remove(backup, ec);
    return Unit{};
}

// Any non-zero status fails, including -1 when pkexec could not be started.
Result<Unit> install_deb(const fs::path& package, const CommandRunner& run) {
    const int status = run({"pkexec", "dpkg", "-i", package.string()});
    if (status != 0) {
        return Error{"install: dpkg -i ended with status " + std::to_string(status)};
    }
    return Unit{};
}

}  // namespace tarvine
