// The cost of crossing the bridge: api_request against a plain libcurl GET of the same body from
// the same loopback server, for 1 KB, 100 KB and 1 MB bodies, and the speed of the byte-array
// encoding. Every measurement runs in a child process of its own, so its peak memory (maximum
// resident set) is its own; the loopback server is another child, ended by its pid.
//
// Usage: tarvine-bench-api-request [iterations-scale]   (default 1; 0.1 for a quick look)

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tarvine/api/api_relay.hpp"
#include "tarvine/api/api_types.hpp"
#include "tarvine/api/token_store.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Builds `size` bytes from a fixed nonzero seed with an xorshift step, so equal sizes always give
// identical content; a size of 0 gives an empty string.
std::string body_of(std::size_t size) {
    std::string body(size, '\0');
    // The state must start nonzero: shifts and xors of zero stay zero, and every byte would be
    // NUL.
    std::uint32_t state = 2463534242U;
    for (char& c : body) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Takes the low byte of each step, so the body holds NULs and arbitrary bytes and both
        // paths carry real binary data.
        c = static_cast<char>(state & 0xFF);
    }
    return body;
}

// A one-connection-at-a-time HTTP server: "GET /blob/<n>" answers n pseudo-random bytes.
[[noreturn]] void serve(int listener) {
    // On Linux the server child gets SIGTERM when its parent dies, so a crashed benchmark leaves
    // no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // With SIGALRM's default action the server is killed after 600 seconds even if nobody sends
    // SIGTERM.
    alarm(600);  // never outlives a stuck run
    std::string cached_body;
    // The largest size_t never equals a parsed size, so the first request, even for size 0, builds
    // its body; later requests of the same size (every round of one measurement) reuse it.
    std::size_t cached_size = static_cast<std::size_t>(-1);
    while (true) {
        const int client = accept(listener, nullptr, nullptr);
        // A failed accept, such as one interrupted by a signal, simply retries.
        if (client < 0) {
            continue;
        }
        std::string request;
        char buffer[4096];
        // Reads only until the end of the headers; on EOF or error it stops and parses whatever
        // arrived.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t size = 0;
        // strtoul stops at the first non-digit, so "GET /blob/1000 HTTP/1.1" gives 1000; without
        // "/blob/" the size stays 0 and the reply is an empty body with Content-Length 0.
        if (const auto at = request.find("/blob/"); at != std::string::npos) {
            size = std::strtoul(request.c_str() + at + 6, nullptr, 10);
        }
        if (size != cached_size) {
            cached_body = body_of(size);
            cached_size = size;
        }
        // "Connection: close" makes each connection carry one request, and the server handles
        // connections one at a time.
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(size) + "\r\nConnection: close\r\n\r\n";
        reply += cached_body;
        std::size_t sent = 0;
        // Loops over partial writes until the whole reply is sent; a failed write abandons the
        // rest.
        while (sent < reply.size()) {
            const ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        // Half-closes, then drains until the client closes. Closing with unread input would make
        // the kernel send a reset, which can cut off the tail of the reply at the client.
        shutdown(client, SHUT_WR);
        while (read(client, buffer, sizeof buffer) > 0) {
        }
        close(client);
    }
}

// Shared by the header and write callbacks through HEADERDATA and WRITEDATA; `reserved` makes the
// reserve happen at most once per transfer.
struct PlainTransfer {
    CURL* curl;
    std::string body;
    bool reserved = false;
};

// Grows the body once from the announced length, as the relay does, so that the comparison
// shows what the bridge adds and not how a string grows.
size_t reserve_body(char*, size_t size, size_t count, void* user) {
    // Called once per header line. The announced length stays -1 until libcurl knows it, so the
    // reserve happens on a later header line; a length of 0 reserves nothing.
    auto& transfer = *static_cast<PlainTransfer*>(user);
    curl_off_t announced = -1;
    if (!transfer.reserved &&
        curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0) {
        transfer.body.reserve(static_cast<std::size_t>(announced));
        transfer.reserved = true;
    }
    // Answering the full count tells libcurl the data was taken; any other value aborts the
    // transfer.
    return size * count;
}

size_t append_body(char* data, size_t size, size_t count, void* user) {
    // Appends each received chunk; with the capacity reserved up front, a 1 MB body is not
    // reallocated while it grows.
    static_cast<PlainTransfer*>(user)->body.append(data, size * count);
    return size * count;
}

// One plain GET with a client of its own, as api_request makes one per call.
std::size_t plain_get(const std::string& url) {
    // A fresh handle means a fresh connection on every call, so connection setup is part of each
    // sample.
    CURL* curl = curl_easy_init();
    PlainTransfer transfer{curl, {}, false};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, reserve_body);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return transfer.body.size();
}

// The four paths compared for each body size, each measured in a child process of its own.
enum class Mode { PlainGet, Relay, RelayEncoded, RelayJsonValue };

const char* mode_name(Mode mode) {
    switch (mode) {
        case Mode::PlainGet:
            return "plain libcurl GET";
        case Mode::Relay:
            return "api_request transfer only";
        case Mode::RelayEncoded:
            return "api_request as the page gets it";
        case Mode::RelayJsonValue:
            return "api_request + JSON value + dump";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Sent raw through a pipe by measure_in_child, so it must stay a plain trivially copyable struct.
struct Figures {
    double median_us = 0;
    double mean_us = 0;
    std::size_t bytes_out = 0;
};

Figures measure(Mode mode, const std::string& origin, std::size_t size, int iterations) {
    tarvine::SessionTokenStore tokens([] { return std::optional<std::filesystem::path>(); });
    tarvine::ApiRequest request;
    request.method = "GET";
    request.path = "/blob/" + std::to_string(size);
    // The plain GET fetches the origin plus the same path that is handed to the relay, so both
    // read the same body.
    const std::string url = origin + request.path;
    std::vector<double> samples;
    std::size_t bytes_out = 0;
    // Rounds -3 to -1 are not recorded, so a measurement makes iterations + 3 calls in all;
    // ChildUsage divides by that count.
    for (int i = -3; i < iterations; ++i) {  // three warm-up rounds
        const auto start = Clock::now();
        switch (mode) {
            case Mode::PlainGet:
                bytes_out = plain_get(url);
                break;
            case Mode::Relay:
                bytes_out = tarvine::relay_api_request(request, origin, tokens).value().body.size();
                break;
            case Mode::RelayEncoded: {
                // The shell's path: the record's text, encoded while the body arrives, whose
                // buffer the page bridge hands back once it has passed the text on.
                auto text = tarvine::relay_api_request_encoded(request, origin, tokens).value();
                bytes_out = text.size();
                tarvine::recycle_record_text(std::move(text));
                break;
            }
            case Mode::RelayJsonValue: {
                auto response = tarvine::relay_api_request(request, origin, tokens);
                // Times building a JSON value and serializing it; bytes_out is the dump's length,
                // not the body's.
                bytes_out = tarvine::api_response_to_json(response.value()).dump().size();
                break;
            }
        }
        // The time covers everything in the switch, including client setup and teardown.
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (i >= 0) {
            samples.push_back(us);
        }
    }
    // Needs at least one recorded sample; main passes at least 5 iterations.
    std::sort(samples.begin(), samples.end());
    Figures figures;
    // For an even count this is the upper middle: 400 samples give index 200.
    figures.median_us = samples[samples.size() / 2];
    for (double s : samples) {
        // Adds each sample already divided by the count.
        figures.mean_us += s / static_cast<double>(samples.size());
    }
    // Bytes out come from the last round only.
    figures.bytes_out = bytes_out;
    return figures;
}

struct ChildUsage {
    // On Linux ru_maxrss is in kilobytes.
    long peak_kib = 0;           // maximum resident set
    // Counted over all rounds, warm-ups and setup included.
    double faults_per_call = 0;  // minor page faults: first touches of fresh memory
};

// Runs `measure` in a child process; answers its figures and what the child cost the system.
bool measure_in_child(Mode mode, const std::string& origin, std::size_t size, int iterations,
                      Figures& figures, ChildUsage& child) {
    // The pipe carries the child's Figures back to the parent.
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // The child measures and leaves with _exit, so the parent's buffered stdout, inherited through
    // fork, is not flushed a second time.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The relay's diagnostic line per call would measure the terminal, not the bridge.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        const Figures f = measure(mode, origin, size, iterations);
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    // With its write end closed, the parent's read sees EOF if the child dies before writing,
    // instead of blocking.
    close(fds[1]);
    // A short read, as after a crash before the write, makes `got` false.
    const bool got = read(fds[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps this child and reports its resource use alone, so peak RSS and faults are the
    // measurement's own.
    wait4(pid, &status, 0, &usage);
    child.peak_kib = usage.ru_maxrss;
    // For example, 400 iterations give 403 calls.
    child.faults_per_call = static_cast<double>(usage.ru_minflt) / (iterations + 3);
    // Success needs the full struct and a normal exit with status 0; an uncaught exception in the
    // child fails the row.
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void encoding_speed() {
    // 1 << 20 is 1048576 bytes, while MB/s below divides by 1e6, so `mb` is 1.048576.
    const std::string body = body_of(std::size_t{1} << 20);
    tarvine::ApiResponse response{200, body, "application/octet-stream", {}, {}, {}};
    // Runs the work 30 times and answers the median in seconds (index 15 after sorting).
    const auto time_of = [](auto&& work) {
        std::vector<double> samples;
        for (int i = 0; i < 30; ++i) {
            const auto start = Clock::now();
            work();
            samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    std::size_t out_size = 0;
    const double fast = time_of(
        [&] { out_size = tarvine::api_response_pre_encoded(response).get_binary().size(); });
    const double value = time_of([&] { (void)tarvine::api_response_to_json(response).dump(); });
    // Storing the copy's last byte in a volatile keeps the compiler from dropping the copy.
    volatile char sink = 0;
    const double copy = time_of([&] {
        const std::string c = body;
        sink = c.back();
    });
    (void)sink;
    const double mb = static_cast<double>(body.size()) / 1e6;
    std::printf("\nbyte-array encoding of a 1 MB body (%zu bytes of JSON):\n", out_size);
    std::printf("  %-34s %8.2f ms  %8.0f MB/s of body\n", "record text in one buffer", fast * 1e3,
                mb / fast);
    std::printf("  %-34s %8.2f ms  %8.0f MB/s of body\n", "JSON value + dump", value * 1e3,
                mb / value);
    std::printf("  %-34s %8.2f ms  %8.0f MB/s\n", "memory copy (reference)", copy * 1e3, mb / copy);
}

}  // namespace

int main(int argc, char** argv) {
    // atof gives 0 for text that is not a number, which the floor of 5 iterations then catches.
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads it back into `address`.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("loopback server");
        return 1;
    }
    // The server child inherits the bound listener and never returns, since serve is noreturn.
    const pid_t server = fork();
    if (server == 0) {
        serve(listener);
    }
    // The parent drops its copy of the listener; the server child keeps its own.
    close(listener);
    const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Initialized once in the parent before any measurement child is forked, so each child
    // inherits it.
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::printf("api_request against a plain libcurl GET, loopback %s, a client per call\n",
                origin.c_str());
    std::printf("%-8s %-34s %10s %10s %12s %12s %8s\n", "body", "path", "median us", "mean us",
                "bytes out", "peak RSS", "faults");
    int failures = 0;
    const struct {
        const char* label;
        std::size_t size;
        int iterations;
    } sizes[] = {{"1 KB", 1000, 400}, {"100 KB", 100000, 200}, {"1 MB", 1000000, 60}};
    for (const auto& s : sizes) {
        // A scale of 0.01 with 60 gives 0, raised to 5.
        const int iterations = std::max(5, static_cast<int>(s.iterations * scale));
        // Reset for each size; if the plain GET fails it stays 0, and no ratio is printed for that
        // size.
        double plain_median = 0;
        for (Mode mode : {Mode::PlainGet, Mode::Relay, Mode::RelayEncoded, Mode::RelayJsonValue}) {
            Figures figures;
            ChildUsage child;
            if (!measure_in_child(mode, origin, s.size, iterations, figures, child)) {
                std::printf("%-8s %-34s failed\n", s.label, mode_name(mode));
                ++failures;
                continue;
            }
            if (mode == Mode::PlainGet) {
                plain_median = figures.median_us;
            }
            std::printf("%-8s %-34s %10.0f %10.0f %12zu %8ld KiB %8.0f", s.label, mode_name(mode),
                        figures.median_us, figures.mean_us, figures.bytes_out, child.peak_kib,
                        child.faults_per_call);
            if (mode != Mode::PlainGet && plain_median > 0) {
                // For example, 300 us against a plain 150 us prints "2.00x plain".
                std::printf("  %.2fx plain", figures.median_us / plain_median);
                // The page's own path is the one with a goal, for bodies from 100 KB up.
                if (mode == Mode::RelayEncoded && s.size >= 100000) {
                    std::printf("   (goal <= 2x)");
                }
            }
            std::printf("\n");
        }
    }
    std::printf(
        "faults: minor page faults per call, i.e. fresh memory touched; where first "
        "touches are costly (virtual machines) they, not the encoding, set the 1 MB "
        "figures\n");
    encoding_speed();

    // Ends and reaps the server; the death signal set in serve covers a run that never reaches
    // here.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    // Exits with 1 if any measurement failed.
    return failures == 0 ? 0 : 1;
}
