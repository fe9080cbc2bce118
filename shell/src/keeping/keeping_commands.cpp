/*
 * Offline keeping settings are exposed to the command table as a get and a set command, and the
 * offline store is held to the saved size limit. KeepingContext reads the settings file once,
 * caches the result under m_lock, and writes through to the file on change. The saved limit is
 * applied to the store the first time a store is seen and again after each change. The keeper's
 * hooks reach the API, the store and these settings. Pictures are kept by asking the local relay
 * for them and throwing the body away.
 */
#include "tarvine/keeping/keeping_commands.hpp"

#include <array>

#include <curl/curl.h>
#include <sodium.h>

#include "tarvine/api/api_relay.hpp"
#include "tarvine/api/offline_relay.hpp"
#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/util/build_config.hpp"
#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

namespace {

// The page's key for an image address: unpadded base64url of its bytes.
std::string relay_key(std::string_view address) {
    std::string key(
        sodium_base64_ENCODED_LEN(address.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(key.data(), key.size(),
                      reinterpret_cast<const unsigned char*>(address.data()), address.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // sodium_bin2base64 writes a NUL-terminated string into a buffer sized with room for that
    // terminator, so the string is cut at the first NUL to drop the trailing zeros.
    key.resize(std::char_traits<char>::length(key.c_str()));
    return key;
}

// Claims every byte was handled so curl finishes the transfer; returning less would abort it with
// a write error.
std::size_t drop_body(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) {
    return size * count;
}

// Answers the settings as JSON plus kept_bytes, which is 0 when no store is open; an error from
// the store fails the whole command.
Result<Json> describe(KeepingContext& context) {
    const KeepingSettings settings = context.settings();
    Json answer = keeping_settings_to_json(settings);
    OfflineStore* store = context.store();
    std::uint64_t kept = 0;
    if (store != nullptr) {
        auto bytes = store->kept_bytes();
        TARVINE_TRY_STAGE(bytes, "offline keeping: ");
        kept = bytes.value();
    }
    answer["kept_bytes"] = kept;
    return answer;
}

}  // namespace

// The file is read only on the first call; later calls return the cached copy, so outside edits to
// the file are not seen.
KeepingSettings KeepingContext::settings() {
    std::lock_guard lock(m_lock);
    if (!m_settings) {
        m_settings = read_keeping_settings(m_file);
    }
    return *m_settings;
}

// The file is written before the cache is updated, so a failed write leaves the old settings in
// force.
Result<KeepingSettings> KeepingContext::change(const KeepingSettings& settings) {
    {
        std::lock_guard lock(m_lock);
        auto written = write_keeping_settings(m_file, settings);
        TARVINE_TRY(written);
        m_settings = settings;
    }
    // Called outside the locked scope, because store() takes m_lock itself through settings().
    if (OfflineStore* kept = store()) {
        auto applied = kept->set_max_bytes(settings.limit_bytes);
        TARVINE_TRY_STAGE(applied, "offline keeping: ");
    }
    if (keeper != nullptr) {
        keeper->kick();
    }
    return settings;
}

// No store, either because there is no opener or because the opener answers null, gives null.
OfflineStore* KeepingContext::store() {
    OfflineStore* kept = m_open_store ? m_open_store() : nullptr;
    if (kept == nullptr) {
        return nullptr;
    }
    // Read before locking, since settings() locks m_lock too.
    const KeepingSettings saved = settings();
    std::lock_guard lock(m_lock);
    // The saved limit is applied only once; a failure is logged, not retried, because the flag is
    // already set.
    if (!m_limit_applied) {
        m_limit_applied = true;
        if (auto applied = kept->set_max_bytes(saved.limit_bytes); !applied) {
            log_error(LogModule::api, "offline keeping: limit: " + applied.error());
        }
    }
    return kept;
}

void register_keeping_commands(CommandTable& table, KeepingContext& context) {
    table.add(Command{
        "get_offline_keeping",
        {},
        RunsOn::Runtime,
        [&context](const Json&) -> Result<Json> { return describe(context); },
    });
    table.add(Command{
        "set_offline_keeping",
        {{"keep", ArgType::String}, {"limit_mib", ArgType::I32}},
        RunsOn::Runtime,
        [&context](const Json& args) -> Result<Json> {
            // Malformed or out-of-range arguments come back as the error of the command.
            auto settings = keeping_settings_from_json(args);
            TARVINE_TRY(settings);
            auto changed = context.change(settings.value());
            TARVINE_TRY(changed);
            // Describing after the change reports the kept bytes as they stand after any eviction
            // done by change().
            return describe(context);
        },
    });
}

// The hooks capture api and keeping by reference, so both must outlive the hooks.
KeeperHooks program_keeper_hooks(ApiContext& api, KeepingContext& keeping) {
    KeeperHooks hooks;
    hooks.token = [&api] { return api.tokens.read(); };
    hooks.store = [&keeping] { return keeping.store(); };
    hooks.read = [&api](const std::string& path, const std::string& token, bool* unreachable) {
        ApiRequest request;
        request.method = "GET";
        request.path = path;
        return relay_api_request_as(request, api.api_base, token, api.relay, unreachable);
    };
    hooks.fetch_picture = [](const std::string& address) {
        fetch_picture_through_relay(address, build_config::LOCAL_SERVER_PORT);
    };
    hooks.fetch_audio = download_audio;
    hooks.service_unreachable = [&api] { return api.offline.service_unreachable(); };
    // Busy while any user request is in flight.
    hooks.user_busy = [&api] { return api.requests_in_flight.load() > 0; };
    hooks.choice = [&keeping] { return keeping.settings().choice; };
    hooks.events = &api.events;
    return hooks;
}

void fetch_picture_through_relay(const std::string& address, unsigned short port) {
    auto handle = create_curl_handle();
    if (!handle) {
        return;
    }
    CURL* curl = handle.value().get();
    // The key is the base64url of the address, matching the relay's /_image/ route.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(port) + "/_image/" + relay_key(address);
    std::array<char, CURL_ERROR_SIZE> error{};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // No proxy for any host, so the loopback request is never sent through a configured proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &drop_body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
    // Failure is only logged at debug level; the caller is never told.
    if (const CURLcode code = curl_easy_perform(curl); code != CURLE_OK) {
        log_debug(LogModule::api,
                  "offline keeping: picture: " + curl_error_text(code, error.data()));
    }
}

}  // namespace tarvine
