/*
 * Drives the program's self-update: it builds a configuration from build constants and the
 * environment, validates it into an Updater, and runs rounds. A round fetches the manifest and
 * takes the pending entry, if any. The package is then written into a PrivateDownload, hashed
 * through its descriptor, and checked against the entry's minisign signature. Only then is it
 * installed from that same file. start_update_task repeats rounds on the runtime until one
 * installs or the wait between rounds fails.
 */
#include "tarvine/update/updater.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarvine/util/build_config.hpp"
#include "tarvine/update/http_fetch.hpp"
#include "private_download.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace net = boost::asio;
namespace fs = std::filesystem;

namespace {

// Takes the last path segment with any query or fragment removed, so "/dl/app.deb?x=1" gives
// "app.deb". An empty, "." or ".." segment falls back to a fixed name.
std::string file_name_of(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        name = "update-package";
    }
    return name;
}

}  // namespace

UpdaterConfig installed_updater_config() {
    UpdaterConfig config;
    config.manifest_url = std::string(build_config::kUpdateManifest);
    config.public_key_base64 = std::string(build_config::kUpdatePublicKey);
    config.current_version = std::string(build_config::kVersion);
    config.package_type = package_type_from_word(build_config::kPackageType);
    // When APPIMAGE is unset the path stays empty, and Updater::create then refuses an AppImage
    // build.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr) {
        config.appimage_path = appimage;
    }
    std::error_code ec;
    // On failure temp_directory_path sets ec and returns an empty path, so PrivateDownload would
    // create its directory relative to the working directory.
    config.download_dir = fs::temp_directory_path(ec);
    return config;
}

Updater::Updater(UpdaterConfig config, MinisignPublicKey key, SemanticVersion current)
    : m_config(std::move(config)), m_key(key), m_current(std::move(current)) {}

// All validation happens here: an Updater built by this function holds a parsed key, a semantic
// current version, and a package type of Deb or of AppImage with its path set.
Result<Updater> Updater::create(UpdaterConfig config) {
    auto key = parse_minisign_public_key_base64(config.public_key_base64);
    TARVINE_TRY(key);
    auto current = SemanticVersion::parse(config.current_version);
    if (!current) {
        return Error{"the program's version \"" + config.current_version +
                     "\" is not a semantic version"};
    }
    switch (config.package_type) {
        case PackageType::AppImage:
            if (config.appimage_path.empty()) {
                return Error{"this AppImage build is not running from an AppImage"};
            }
            break;
        case PackageType::Deb:
            break;
        case PackageType::Rpm:
        case PackageType::None:
            return Error{"this build was not installed from a package it can update"};
    }
    return Updater(std::move(config), key.value(), *current);
}

// A failed fetch or a failed parse is an error. Success with an empty optional is what
// pending_update gives when it selects no entry for the current version and package type.
Result<std::optional<UpdateEntry>> Updater::check() const {
    auto fetched = fetch_to_memory(m_config.manifest_url, m_config.limits);
    TARVINE_TRY_STAGE(fetched, "update manifest: ");
    auto manifest = parse_manifest(fetched.value().body);
    TARVINE_TRY(manifest);
    return pending_update(manifest.value(), m_current, m_config.package_type);
}

Result<Unit> Updater::download_and_install(const UpdateEntry& entry) const {
    auto created = PrivateDownload::create(m_config.download_dir, file_name_of(entry.url));
    TARVINE_TRY(created);
    // package stays alive until the installer returns; its destructor then closes the descriptor
    // and deletes the directory with the file in it.
    const PrivateDownload package = std::move(created).value();
    auto downloaded = fetch_to_descriptor(entry.url, package.descriptor(), m_config.limits);
    TARVINE_TRY(downloaded);
    // Any failure in hashing or verification returns before either installer sees the path, and
    // the directory is removed on the way out.
    auto digest = blake2b_512_of_descriptor(package.descriptor());
    TARVINE_TRY(digest);
    auto verified = verify_minisign_digest(m_key, entry.signature, digest.value());
    TARVINE_TRY(verified);
    // The bytes just verified are the file's: it lives in a directory only this user can enter.
    return m_config.package_type == PackageType::AppImage
               ? install_appimage(package.path(), m_config.appimage_path)
               : install_deb(package.path(), m_config.run_command);
}

// Reduces a round to one of three outcomes; failures are logged under the update module rather
// than returned.
UpdateOutcome run_update_once(const Updater& updater) {
    auto pending = updater.check();
    if (!pending) {
        log_error(LogModule::update, "update check: " + pending.error());
        return UpdateOutcome::Failed;
    }
    if (!pending.value()) {
        return UpdateOutcome::NoUpdate;
    }
    auto installed = updater.download_and_install(*pending.value());
    if (!installed) {
        log_error(LogModule::update, "update: " + installed.error());
        return UpdateOutcome::Failed;
    }
    return UpdateOutcome::Installed;
}

namespace {

// Coroutine bodies take what they use as parameters: a lambda's captures would die with the
// lambda object before the coroutine runs.
net::awaitable<std::shared_ptr<Result<Updater>>> create_updater(
    std::function<Result<Updater>()> make_updater) {
    co_return std::make_shared<Result<Updater>>(make_updater());
}

net::awaitable<UpdateOutcome> run_round(std::shared_ptr<const Updater> updater) {
    co_return run_update_once(*updater);
}

// The updater is created once and the loop ends for good if that fails, so a bad key or version is
// logged a single time rather than every period.
net::awaitable<void> update_loop(Runtime& runtime, std::function<Result<Updater>()> make_updater,
                                 UpdateTaskOptions options) {
    // Creating the updater reads files and the environment: keep it off the lanes too.
    auto created = co_await net::co_spawn(
        runtime.blocking(), create_updater(std::move(make_updater)), net::use_awaitable);
    if (!created->ok()) {
        log_error(LogModule::update, "updater not available: " + created->error());
        co_return;
    }
    // Shared ownership keeps the one Updater alive while each round runs on another executor.
    auto updater = std::make_shared<const Updater>(std::move(*created).value());
    for (;;) {
        const UpdateOutcome outcome =
            // A round downloads the package, which may take without limit.
            co_await net::co_spawn(runtime.open_ended(), run_round(updater), net::use_awaitable);
        // on_installed runs before on_round reports the same Installed outcome, and the loop then
        // ends because no later round is needed.
        if (outcome == UpdateOutcome::Installed && options.on_installed) {
            options.on_installed();
        }
        if (options.on_round) {
            options.on_round(outcome);
        }
        if (outcome == UpdateOutcome::Installed) {
            co_return;
        }
        // A failed round waits the same period as one that found nothing, so failures are retried
        // at the same pace.
        net::steady_timer wait(runtime.context(), options.period);
        auto [ec] = co_await wait.async_wait(net::as_tuple(net::use_awaitable));
        if (ec) {
            co_return;  // the runtime is shutting down
        }
    }
}

}  // namespace

// Returns at once: the loop is detached, so its results reach the caller only through log lines
// and the callbacks in options.
void start_update_task(Runtime& runtime, std::function<Result<Updater>()> make_updater,
                       UpdateTaskOptions options) {
    net::co_spawn(runtime.context(),
                  update_loop(runtime, std::move(make_updater), std::move(options)), net::detached);
}

}  // namespace tarvine
