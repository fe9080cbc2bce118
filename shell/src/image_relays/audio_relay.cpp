/*
 * Serves a file the keeper stored to the page's media element, with byte ranges; without a stored
 * copy, the client is redirected to the address itself. The key in the request is decoded and
 * checked, and the address's page form is looked up in the offline store on the relay pool. The
 * file found is then streamed back in pieces from the connection's coroutine. Each answer writer
 * returns whether the connection may carry another request: true only when every write succeeded
 * and keep-alive was asked for. The descriptor is owned by a KeptFile behind a shared pointer, so
 * it stays open across awaits and closes with its last owner.
 */
#include "tarvine/image_relays/audio_relay.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include "tarvine/image_relays/answer_fields.hpp"
#include "tarvine/image_relays/byte_range.hpp"
#include "tarvine/image_relays/image_address.hpp"
#include "tarvine/image_relays/page_address.hpp"
#include "tarvine/server/on_pool.hpp"
#include "tarvine/util/strings.hpp"

namespace tarvine {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Errors come back as values in a tuple rather than being thrown.
constexpr auto kTuple = net::as_tuple(net::use_awaitable);
// This is re-armed before each write, so it bounds every single write, not the whole answer.
constexpr auto kWriteTimeout = std::chrono::seconds(60);
// What one write to the client carries.
constexpr std::size_t kPieceSize = 256 * 1024;

// An open kept file, closed with its owner.
struct KeptFile {
    explicit KeptFile(int descriptor) : fd(descriptor) {}
    ~KeptFile() {
        // A failed open leaves a negative descriptor, which is not closed. This lets open_kept
        // wrap the open's result before checking it.
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Copying is deleted so that the descriptor is closed exactly once.
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    int fd = -1;
    std::uint64_t size = 0;
    std::string content_type;
};

// The kept copy of `address` for the signed-in session, open for reading; nothing when there is
// none. Runs on the relay pool: the store and the token store may touch their files.
std::shared_ptr<KeptFile> open_kept(const ImageKeeping& keeping, const std::string& address) {
    // Either function may be unset. An unset store or account, or no signed-in account, means
    // there is no kept file.
    OfflineStore* store = keeping.store ? keeping.store() : nullptr;
    const std::optional<std::string> account =
        store != nullptr && keeping.account ? keeping.account() : std::nullopt;
    if (!account) {
        return nullptr;
    }
    auto found = store->find(*account, kept_audio_key(address));
    auto dir = store->files_dir();
    // A failed look-up, an absent entry and a store with no files directory all end the same way:
    // nothing.
    if (!found || !found.value() || !dir) {
        return nullptr;
    }
    const std::string& name = found.value()->body;
    // The name is the keeper's own (hex digits and a suffix); anything else is not a kept file.
    if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) {
        return nullptr;
    }
    auto file = std::make_shared<KeptFile>(
        ::open((dir.value() / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    // fstat on the open descriptor checks the very file that will be read, and only a regular file
    // is accepted.
    if (file->fd < 0 || ::fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    file->size = static_cast<std::uint64_t>(status.st_size);
    file->content_type = found.value()->content_type;
    return file;
}

// The kept type when it is a plain audio or video type; otherwise one that cannot be anything
// but media.
std::string media_type_of(const std::string& kept) {
    // Example: "audio/mpeg; codecs=x" gives "audio/mpeg", and "text/html" gives
    // application/octet-stream. The prefix test is case-sensitive, so "Audio/mpeg" also falls
    // back.
    const std::string_view media = trim(std::string_view(kept).substr(0, kept.find(';')));
    if (is_plain_header_value(kept) && kept.find(',') == std::string::npos &&
        (media.starts_with("audio/") || media.starts_with("video/"))) {
        return std::string(media);
    }
    return "application/octet-stream";
}

void set_common_fields(http::response<http::empty_body>& response) {
    for (const auto& [field, value] : protective_fields()) {
        response.set(field, value);
    }
}

// Only the head is serialized, because the body is empty. True when the write succeeded.
net::awaitable<bool> write_head(RelayExchange& exchange, http::response<http::empty_body>& head,
                                bool keep_alive) {
    head.keep_alive(keep_alive);
    exchange.stream.expires_after(kWriteTimeout);
    http::response_serializer<http::empty_body> serializer{head};
    auto [ec, bytes] = co_await http::async_write_header(exchange.stream, serializer, kTuple);
    co_return !ec;
}

// The address itself, for the element to load as it would have without the relay.
net::awaitable<bool> redirect_to(RelayExchange& exchange, const std::string& address) {
    // A 307 keeps the request's method. no-store below keeps the redirect out of caches, so a
    // later request comes back to the relay.
    http::response<http::empty_body> response{http::status::temporary_redirect,
                                              exchange.request.version()};
    set_common_fields(response);
    response.set(http::field::location, address);
    response.set(http::field::cache_control, "no-store");
    response.content_length(0);
    co_return co_await write_head(exchange, response, exchange.keep_alive) && exchange.keep_alive;
}

net::awaitable<bool> answer_bare(RelayExchange& exchange, http::status status) {
    http::response<http::empty_body> response{status, exchange.request.version()};
    set_common_fields(response);
    response.content_length(0);
    co_return co_await write_head(exchange, response, exchange.keep_alive) && exchange.keep_alive;
}

// The kept file, or the part of it the Range header asks for.
net::awaitable<bool> answer_file(RelayExchange& exchange, const KeptFile& file) {
    std::optional<std::string_view> range_field;
    if (const auto field = exchange.request.find(http::field::range);
        field != exchange.request.end()) {
        range_field = field->value();
    }
    // byte_range_of decides between the whole file, one part of it, and nothing.
    const ByteRangeAnswer range = byte_range_of(range_field, file.size);
    const std::string total = std::to_string(file.size);

    http::response<http::empty_body> response{http::status::ok, exchange.request.version()};
    set_common_fields(response);
    response.set(http::field::accept_ranges, "bytes");
    response.set(http::field::cache_control, "no-cache");
    response.set("x-tarvine-offline", "kept");
    std::uint64_t first = 0;
    std::uint64_t length = file.size;
    if (range.kind == ByteRangeAnswer::Kind::unsatisfiable) {
        response.result(http::status::range_not_satisfiable);
        response.set(http::field::content_range, "bytes */" + total);
        response.content_length(0);
        co_return co_await write_head(exchange, response, exchange.keep_alive) &&
            exchange.keep_alive;
    }
    if (range.kind == ByteRangeAnswer::Kind::part) {
        response.result(http::status::partial_content);
        response.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                                     std::to_string(range.last) + "/" + total);
        first = range.first;
        // Example: for a 1000-byte file and "bytes=100-199", the answer is a 206 with
        // Content-Range "bytes 100-199/1000" and a length of 100.
        length = range.last - range.first + 1;
    }
    response.set(http::field::content_type, media_type_of(file.content_type));
    response.content_length(length);
    if (!co_await write_head(exchange, response, exchange.keep_alive)) {
        co_return false;
    }
    // A HEAD request gets the same head, including Content-Length, but no body.
    if (exchange.request.method() == http::verb::head) {
        co_return exchange.keep_alive;
    }
    // The buffer holds at most 256 KiB, less for a shorter body. An empty body gives an empty
    // buffer, and the loop below never runs.
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, length)));
    std::uint64_t offset = first;
    std::uint64_t left = length;
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        // pread reads at an explicit offset, so the descriptor's own file position is never used
        // or moved.
        const ssize_t got = ::pread(file.fd, piece.data(), want, static_cast<off_t>(offset));
        // A return of 0 means the file ended before the announced length; a negative return is a
        // read error.
        if (got <= 0) {
            // The file shrank or cannot be read: the answer ends short, and the connection with it.
            co_return false;
        }
        exchange.stream.expires_after(kWriteTimeout);
        // async_write finishes only when the whole piece has gone out, or it fails.
        auto [ec, bytes] = co_await net::async_write(
            exchange.stream, net::buffer(piece.data(), static_cast<std::size_t>(got)), kTuple);
        if (ec) {
            co_return false;
        }
        offset += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    co_return exchange.keep_alive;
}

}  // namespace

std::string kept_audio_key(std::string_view address) {
    return std::string(kKeptFileKeyPrefix) + std::string(address);
}

RelayHandler make_audio_relay(Runtime& runtime, ImageKeeping keeping) {
    // The keeping functions are shared between the handler and every pool job it starts. runtime
    // is captured by reference, so it must outlive the handler.
    auto shared = std::make_shared<const ImageKeeping>(std::move(keeping));
    return [&runtime, shared](RelayExchange& exchange) -> net::awaitable<bool> {
        auto text = decode_image_key(exchange.param);
        // An undecodable key is turned into an error Result, so both kinds of failure answer 400.
        auto address = text ? parse_image_address(text.value()) : Result<ImageAddress>(Error{""});
        if (!text || !address) {
            co_return co_await answer_bare(exchange, http::status::bad_request);
        }
        // The look-up uses the page's form of the address, or falls back to libcurl's normalised
        // form when no page form exists.
        const std::string page_form =
            page_form_of_address(text.value()).value_or(address.value().url);
        auto open_job = [shared, page_form] { return open_kept(*shared, page_form); };
        // The coroutine suspends while the open runs on the relay pool, then resumes here holding
        // the file or nothing.
        const std::shared_ptr<KeptFile> file =
            co_await on_pool<std::shared_ptr<KeptFile>>(runtime.relays(), std::move(open_job));
        if (!file) {
            // The redirect goes to libcurl's normalised form of the address.
            co_return co_await redirect_to(exchange, address.value().url);
        }
        co_return co_await answer_file(exchange, *file);
    };
}

}  // namespace tarvine
