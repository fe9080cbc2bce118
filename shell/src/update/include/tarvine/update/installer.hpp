#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tarvine/util/result.hpp"

namespace tarvine {

// Runs a program (argv[0] looked up on PATH) and returns its exit status, or -1 when it could not
// be started.
using CommandRunner = std::function<int(const std::vector<std::string>& argv)>;
int run_command(const std::vector<std::string>& argv);

// Replaces the AppImage at `target` with the downloaded `package`. The new file is written next
// to the target, made executable and renamed over it in one step, so the target is always either
// the old or the whole new program; the old one is kept as "<target>.old" until the new one is in
// place and is put back if the replacement fails.
Result<Unit> install_appimage(const std::filesystem::path& package,
                              const std::filesystem::path& target);

// Installs a Debian package through the system's privilege prompt.
Result<Unit> install_deb(const std::filesystem::path& package, const CommandRunner& run);

}  // namespace tarvine
