#include "tarvine/alerts/alert_stream.hpp"

#include <memory>
#include <utility>

#include <curl/curl.h>

#include "tarvine/util/build_config.hpp"
#include "tarvine/http/curl_handles.hpp"
#include "tarvine/http/presets.hpp"
#include "tarvine/util/diagnostics.hpp"
#include "tarvine/util/http_field.hpp"

namespace tarvine {

namespace {

// The multi handle only waits for the socket; stop and restart interrupt it through
// curl_multi_wakeup, so this bound merely caps how long a lost wake-up could go unnoticed.
constexpr int kPollMillis = 1000;

}  // namespace

std::string alert_stream_url(std::string_view origin) {
    while (!origin.empty() && origin.back() == '/') {
        origin.remove_suffix(1);
    }
    return std::string(origin) + "/notifications";
}

// The task's HTTP client: one easy handle reused for every connection of the task, driven through
// a multi handle so that a stop can interrupt a connection that is waiting for data.
struct AlertContext::Client {
    CurlHandle easy;
    CurlMultiHandle multi;

    // The error says which part of the set-up libcurl refused.
    Result<Unit> create(const std::string& url) {
        auto created_easy = create_curl_handle();
        TARVINE_TRY(created_easy);
        auto created_multi = create_curl_multi();
        TARVINE_TRY(created_multi);
        easy = std::move(created_easy).value();
        multi = std::move(created_multi).value();
        CURL* e = easy.get();
        // The settings of the program's other clients (user agent, redirects, proxies from the
        // environment), but without any time limit: an idle stream stays open however long
        // nothing arrives.
        if (auto preset = apply_stream_preset(e); !preset) {
            return preset;
        }
        if (curl_easy_setopt(e, CURLOPT_URL, url.c_str()) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AlertContext::on_body) != CURLE_OK) {
            return Error{"libcurl refused the stream's address or its body callback"};
        }
        return Unit{};
    }
};

// One connection: the parser of its text and what the body callback needs to reach back.
struct AlertContext::Transfer {
    AlertContext* self;
    CURL* easy;
    std::uint64_t generation;
    SseParser parser;
    bool abandoned = false;
};

AlertOptions program_alert_options(TokenSource token, NotifyFn notify, TaskSpawner spawn) {
    AlertOptions options;
    options.stream_url = alert_stream_url(build_config::kAlertOrigin);
    options.token = std::move(token);
    options.notify = std::move(notify);
    options.spawn = std::move(spawn);
    return options;
}

AlertContext::AlertContext(AlertOptions options) : m_options(std::move(options)) {}

AlertContext::~AlertContext() {
    stop();
    std::unique_lock lock(m_live_mutex);
    m_live_changed.wait(lock, [this] { return m_live_tasks == 0; });
}

void AlertContext::start() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_control_mutex);
        if (m_running.exchange(true)) {
            return;
        }
        m_stop.store(false);
        generation = ++m_generation;
    }
    // A task left from before a stop may still be waiting or streaming; it must see now that it
    // has been replaced, since the stop request it would have looked for is down again.
    wake();
    if (!m_options.spawn) {
        finish(generation);  // nowhere to run a task: as if its client could not be made
        return;
    }
    {
        std::lock_guard lock(m_live_mutex);
        ++m_live_tasks;
    }
    m_options.spawn([this, generation] {
        run_task(generation);
        std::lock_guard lock(m_live_mutex);
        --m_live_tasks;
        m_live_changed.notify_all();
    });
}

void AlertContext::stop() {
    {
        std::lock_guard lock(m_control_mutex);
        m_stop.store(true);
        m_running.store(false);
    }
    wake();
}

std::vector<AlertEvent> AlertContext::poll() {
    return m_queue.take_all();
}

bool AlertContext::superseded(std::uint64_t generation) const {
    return m_stop.load() || m_generation.load() != generation;
}

void AlertContext::wake() {
    {
        // Taking the lock orders this wake-up after a waiter's predicate check, so it is not lost.
        std::lock_guard lock(m_wake_mutex);
    }
    m_wake.notify_all();
    std::lock_guard lock(m_multi_mutex);
    if (m_active_multi != nullptr) {
        curl_multi_wakeup(m_active_multi);
    }
}

void AlertContext::finish(std::uint64_t generation) {
    // Only the current task may lower the flag: after a stop and a new start the flag belongs to
    // the new task.
    std::lock_guard lock(m_control_mutex);
    if (m_generation.load() == generation) {
        m_running.store(false);
    }
}

void AlertContext::wait(AlertWait kind, std::uint64_t generation) {
    if (m_options.on_wait) {
        m_options.on_wait(kind);
    }
    std::chrono::milliseconds delay = m_options.delays.retry;
    if (kind == AlertWait::NoToken) {
        delay = m_options.delays.no_token;
    } else if (kind == AlertWait::LongRetry) {
        delay = m_options.delays.long_retry;
    }
    std::unique_lock lock(m_wake_mutex);
    m_wake.wait_for(lock, delay, [&] { return superseded(generation); });
}

void AlertContext::run_task(std::uint64_t generation) {
    // One task at a time: a successor waits here until its predecessor, already told to end,
    // has closed its connection.
    std::lock_guard one_at_a_time(m_task_mutex);
    try {
        Client client;
        if (auto created = client.create(m_options.stream_url); !created) {
            log_error(LogModule::alerts,
                      "alert stream: cannot create its HTTP client: " + created.error());
            finish(generation);
            return;
        }
        {
            std::lock_guard lock(m_multi_mutex);
            m_active_multi = client.multi.get();
        }
        struct Unregister {
            AlertContext* self;
            ~Unregister() {
                std::lock_guard lock(self->m_multi_mutex);
                self->m_active_multi = nullptr;
            }
        } unregister{this};

        unsigned failures = 0;
        unsigned refusals = 0;
        for (;;) {
            if (superseded(generation)) {
                finish(generation);
                return;
            }
            std::optional<std::string> token = m_options.token ? m_options.token() : std::nullopt;
            // A token that cannot be a header value would make a malformed request, refused
            // again on every attempt; it counts as no token until a usable one is stored.
            if (token && !is_http_field_value(*token)) {
                token.reset();
            }
            if (!token) {
                failures = 0;
                refusals = 0;
                wait(AlertWait::NoToken, generation);
                continue;
            }
            if (superseded(generation)) {
                continue;  // stopped while the token was being read: no request any more
            }
            switch (connect(client, *token, generation)) {
                case Outcome::Abandoned:
                    continue;  // told to end while connected; the check above ends the task
                case Outcome::Ended:
                    failures = 0;
                    refusals = 0;
                    wait(AlertWait::Retry, generation);
                    break;
                case Outcome::Error:
                    refusals = 0;
                    ++failures;
                    wait(failures >= kLongRetryAfter ? AlertWait::LongRetry : AlertWait::Retry,
                         generation);
                    break;
                case Outcome::Unauthorized:
                    ++refusals;
                    if (refusals >= kRefusalsBeforeStop) {
                        m_queue.push({"sse_stopped", {{"reason", "unauthorized"}}});
                        finish(generation);
                        return;
                    }
                    wait(failures >= kLongRetryAfter ? AlertWait::LongRetry : AlertWait::Retry,
                         generation);
                    break;
            }
        }
    } catch (...) {
        // Only allocation failures get here; the task ends as if its client could not be made.
        finish(generation);
    }
}

AlertContext::Outcome AlertContext::connect(Client& client, const std::string& token,
                                            std::uint64_t generation) {
    CURL* easy = client.easy.get();
    CURLM* multi = client.multi.get();
    CurlHeaderList headers(curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str()));
    if (!headers) {
        return Outcome::Error;
    }
    Transfer transfer{this, easy, generation, {}, false};
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        return Outcome::Error;
    }
    bool abandoned = false;
    bool multi_failed = false;
    for (;;) {
        int active = 0;
        if (curl_multi_perform(multi, &active) != CURLM_OK) {
            multi_failed = true;
            break;
        }
        if (active == 0) {
            break;
        }
        if (superseded(generation)) {
            abandoned = true;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr) != CURLM_OK) {
            multi_failed = true;
            break;
        }
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, easy);
    // The list dies with this call; the handle must not point at it on the next attempt.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);

    if (abandoned || transfer.abandoned) {
        return Outcome::Abandoned;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 401 || status == 403) {
        return Outcome::Unauthorized;
    }
    if (status < 200 || status > 299 || multi_failed) {
        return Outcome::Error;
    }
    // A 2xx stream either ends cleanly or breaks off while being read.
    return result == CURLE_OK ? Outcome::Ended : Outcome::Error;
}

std::size_t AlertContext::on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Returning less than `length` makes libcurl abort the transfer.
    if (transfer == nullptr) {
        return 0;
    }
    if (transfer->self->superseded(transfer->generation)) {
        transfer->abandoned = true;
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        return 0;  // the outcome depends on the status alone; the body is not needed
    }
    try {
        for (const SseEvent& event : transfer->parser.feed(std::string_view(data, length))) {
            transfer->self->dispatch(event);
        }
        if (transfer->parser.overflowed()) {
            return 0;  // an event beyond any alert's size: the read counts as failed
        }
    } catch (...) {
        return 0;  // nothing may cross back into libcurl; the read counts as failed
    }
    return length;
}

void AlertContext::dispatch(const SseEvent& event) {
    nlohmann::json payload = sse_payload(event.data);
    if (event.name == "push_notification") {
        show_push_notification(payload, m_options.notify);
    }
    m_queue.push({event.name, std::move(payload)});
}

}  // namespace tarvine
