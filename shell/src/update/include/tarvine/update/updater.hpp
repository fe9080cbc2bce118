#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tarvine/update/http_fetch.hpp"
#include "tarvine/update/installer.hpp"
#include "tarvine/update/manifest.hpp"
#include "tarvine/update/minisign.hpp"
#include "tarvine/util/result.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

struct UpdaterConfig {
    std::string manifest_url;
    std::string public_key_base64;  // the base64 of the minisign public-key file
    std::string current_version;
    PackageType package_type = PackageType::None;
    // The file to replace for an AppImage installation (the running AppImage).
    std::filesystem::path appimage_path;
    // Where a private directory is made for each downloaded package (see PrivateDownload).
    std::filesystem::path download_dir;
    // How long the manifest or the package may stall before the round is given up.
    FetchLimits limits;
    CommandRunner run_command = tarvine::run_command;
};

// The compiled-in configuration for this process: manifest address, key, version, the package
// type recorded at build time and, for an AppImage, the file the AppImage runtime names in
// $APPIMAGE.
UpdaterConfig installed_updater_config();

// Checks the manifest, downloads the package, verifies it and installs it. A package is only
// ever installed after its signature verified.
class Updater {
  public:
    // Fails when the configuration cannot work (unreadable key, no installation to update).
    static Result<Updater> create(UpdaterConfig config);

    // The entry to install, nothing when no newer version is offered, or why the check failed.
    Result<std::optional<UpdateEntry>> check() const;

    // Downloads the entry's package, verifies it and installs it.
    Result<Unit> download_and_install(const UpdateEntry& entry) const;

  private:
    Updater(UpdaterConfig config, MinisignPublicKey key, SemanticVersion current);
    UpdaterConfig m_config;
    MinisignPublicKey m_key;
    SemanticVersion m_current;
};

enum class UpdateOutcome { NoUpdate, Failed, Installed };

// One round: check, and install when there is something newer. Failures are written to standard
// error as one line and reported as Failed.
UpdateOutcome run_update_once(const Updater& updater);

struct UpdateTaskOptions {
    std::chrono::milliseconds period = std::chrono::hours(24);
    // Called (from the runtime) once an update is installed; the program restarts itself there.
    std::function<void()> on_installed;
    // Called after every round; a seam for tests.
    std::function<void(UpdateOutcome)> on_round;
};

// Starts the update task on the runtime and returns at once: a first round now, then one every
// period, until an update is installed. When the updater cannot be created the task ends with
// "updater not available" and the reason.
void start_update_task(Runtime& runtime, std::function<Result<Updater>()> make_updater,
                       UpdateTaskOptions options);

}  // namespace tarvine
