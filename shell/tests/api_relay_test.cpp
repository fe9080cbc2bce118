/*
 * Exercises the relay that sends a page's API request to a base URL and hands back status, body,
 * content type and rate-limit headers, against a loopback test server that records each request it
 * sees. The Relay fixture holds a token store in a fresh temporary directory, the relay settings,
 * the current server and the standard error lines of the last call. Each test first calls serve to
 * start a server with a canned answer, then call or call_encoded, which run the plain and the
 * record-text forms of the relay. Tests then check what reached the server, the returned value or
 * error prefix, and the logged lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarvine/util/build_config.hpp"
#include "tarvine/api/api_relay.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace tarvine {
namespace {

using test::CannedAnswer;
using test::SeenRequest;
using test::Stall;
using test::TestServer;
using Json = nlohmann::json;

// gzip of {"compressed":true}.
const std::string kGzipBody(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d"
    "\x51\xb2\x2a\x29\x2a\x4d\xad\x05\x00\xf1\xea\x39\x95\x13\x00\x00\x00",
    39);

// Builds a GET request with only a path; headers, body and form parts stay empty, and tests change
// the method or add members on the returned copy.
ApiRequest get(std::string path) {
    ApiRequest request;
    request.method = "GET";
    request.path = std::move(path);
    return request;
}

// Splits text at each newline, dropping the newline itself. When no newline remains, find gives
// npos and substr takes the rest. A trailing newline adds no empty last line, because start then
// equals the size and the loop stops. For example, "a\nb\n" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Every byte value, over and over, well beyond one of libcurl's receive buffers.
std::string many_pieces_body() {
    // The i / 256 term shifts each run of 256 bytes so the runs differ from one another, and the
    // mask keeps each value in 0..255. For example, i = 1 gives 7, and i = 256 gives (1792 + 1) &
    // 0xFF = 1.
    std::string body(300 * 1000 + 7, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return body;
}

// A relay call against one loopback server, with a token store in a fresh directory, recording
// the call's standard error lines.
class Relay : public testing::Test {
  protected:
    // The new server is built before the old one is released by the reassignment, so each loop
    // iteration in a test talks to a server whose request list starts empty. serve must run before
    // call, call_encoded, url or only_request, since they dereference m_server without a check.
    void serve(test::AnswerFor answer_for) {
        m_server = std::make_unique<TestServer>(std::move(answer_for));
    }
    // Standard error is captured only around the relay call, so m_log holds exactly this call's
    // lines. base_suffix is appended to the origin so a test can give the base trailing slashes.
    Result<ApiResponse> call(const ApiRequest& request, std::string base_suffix = "") {
        testing::internal::CaptureStderr();
        auto result =
            relay_api_request(request, m_server->origin() + base_suffix, m_tokens, m_settings);
        m_log = lines_of(testing::internal::GetCapturedStderr());
        return result;
    }
    // The same call answered as record text, as the page bridge asks for it.
    Result<Json> call_encoded(const ApiRequest& request) {
        // The captured lines are read and dropped, so m_log still holds the lines of the last
        // plain call.
        testing::internal::CaptureStderr();
        auto text = relay_api_request_encoded(request, m_server->origin(), m_tokens, m_settings);
        testing::internal::GetCapturedStderr();
        // A failure keeps the relay's error text unchanged, so tests can compare its prefix with
        // the plain call's. On success the record text is parsed as JSON, for comparison with
        // api_response_to_json.
        if (!text) {
            return Error{text.error()};
        }
        return Json::parse(text.value().begin(), text.value().end());
    }
    // Records a failure unless exactly one request reached the server. With none, it returns an
    // empty SeenRequest so later checks fail instead of reading an empty list.
    SeenRequest only_request() const {
        const auto seen = m_server->requests();
        EXPECT_EQ(seen.size(), 1U);
        return seen.empty() ? SeenRequest{} : seen.front();
    }
    // The full URL as the relay writes it in its log lines.
    std::string url(const std::string& path) const { return m_server->origin() + path; }

    test::TempDir m_data;
    // The store's file lives in the fixture's temporary directory. m_data is declared first, so
    // the directory exists when the store is built, since members initialize in declaration order.
    SessionTokenStore m_tokens{SessionTokenStore::file_in(m_data.path())};
    // Default settings; some tests lower the timeout or the body limit before calling.
    RelaySettings m_settings;
    std::unique_ptr<TestServer> m_server;
    std::vector<std::string> m_log;
};

TEST_F(Relay, JoinsTheBaseAndThePathWithExactlyOneSlash) {
    serve([](const SeenRequest&) { return CannedAnswer{200, {}, "ok"}; });
    // Appending "", "/" or "///" to the origin leaves both the server's target and the logged URL
    // unchanged, so the base's trailing slashes collapse into the path's leading one.
    for (const std::string suffix : {"", "/", "///"}) {
        auto result = call(get("/v1/items?limit=20"), suffix);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(m_server->requests().back().target, "/v1/items?limit=20") << suffix;
        // A 200 answer logs only the request line; the " -> status" line appears only for the
        // statuses the next test marks as logged.
        EXPECT_EQ(m_log, std::vector<std::string>{"api_request GET " + url("/v1/items?limit=20")});
    }
    // The same joining also applies without a server: a base ending in two slashes still yields a
    // single slash before "/health".
    EXPECT_EQ(join_api_url("https://api.example.test//", "/health"),
              "https://api.example.test/health");
}

TEST_F(Relay, PassesAnswersBackWithStatusBodyTypeAndOnlyTheRateLimitHeaders) {
    struct Case {
        std::string name;
        CannedAnswer answer;
        long status;
        std::string body;
        std::string content_type;
        std::optional<std::string> retry_after;
        std::optional<std::string> x_retry_after;
        bool logged;  // the " -> <status>" line
    };
    // The cases pin the log threshold between 399 and 400 and header names matched regardless of
    // case. They also pin the first of two Retry-After values winning and X-Request-Id and
    // RateLimit-Reset being dropped. A header value holding a control byte or a non-ASCII byte is
    // treated as absent, giving an empty content type or no retry value, while a tab is kept.
    // Bodies are passed back with gzip undone, with any byte value, and when they arrive in many
    // receive pieces.
    const Case cases[] = {
        {"200 json",
         {200, {{"Content-Type", "application/json"}}, "{\"a\":1}"},
         200,
         "{\"a\":1}",
         "application/json",
         {},
         {},
         false},
        {"404 keeps its body",
         {404, {{"Content-Type", "text/plain"}}, "no such item"},
         404,
         "no such item",
         "text/plain",
         {},
         {},
         true},
        {"204 has an empty body", {204, {}, ""}, 204, "", "", {}, {}, false},
        {"500", {500, {}, "boom"}, 500, "boom", "", {}, {}, true},
        {"400 is the first logged status", {400, {}, ""}, 400, "", "", {}, {}, true},
        {"399 is not logged", {399, {}, ""}, 399, "", "", {}, {}, false},
        {"429 with Retry-After",
         {429, {{"Retry-After", "30"}, {"X-Request-Id", "abc"}, {"RateLimit-Reset", "9"}}, ""},
         429,
         "",
         "",
         "30",
         {},
         true},
        {"429 with both rate-limit headers",
         {429, {{"RETRY-AFTER", "30"}, {"x-retry-after", "31"}}, ""},
         429,
         "",
         "",
         "30",
         "31",
         true},
        {"the first of two Retry-After values",
         {429, {{"Retry-After", "5"}, {"Retry-After", "6"}}, ""},
         429,
         "",
         "",
         "5",
         {},
         true},
        {"no Content-Type", {200, {}, "x"}, 200, "x", "", {}, {}, false},
        {"Content-Type beyond visible ASCII",
         {200, {{"Content-Type", "text/plain; title=\xC3\xA9"}}, "x"},
         200,
         "x",
         "",
         {},
         {},
         false},
        {"Retry-After beyond visible ASCII",
         {429, {{"Retry-After", "3\x01"}}, ""},
         429,
         "",
         "",
         {},
         {},
         true},
        {"tab is visible enough",
         {200, {{"Content-Type", "text/plain;\tcharset=utf-8"}}, ""},
         200,
         "",
         "text/plain;\tcharset=utf-8",
         {},
         {},
         false},
        {"gzip is undone",
         {200, {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}}, kGzipBody},
         200,
         "{\"compressed\":true}",
         "application/json",
         {},
         {},
         false},
        {"binary bytes survive",
         {200, {}, std::string("\x00\xff\x80\n", 4)},
         200,
         std::string("\x00\xff\x80\n", 4),
         "",
         {},
         {},
         false},
        {"a body that arrives in many pieces",
         {200, {{"Content-Type", "application/octet-stream"}}, many_pieces_body()},
         200,
         many_pieces_body(),
         "application/octet-stream",
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        // Each iteration starts a fresh server, so the request and log checks see only this case's
        // call.
        serve([&](const SeenRequest&) { return c.answer; });
        auto result = call(get("/v1/x"));
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        const ApiResponse& response = result.value();
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
        EXPECT_EQ(response.content_type, c.content_type) << c.name;
        EXPECT_EQ(response.retry_after, c.retry_after) << c.name;
        EXPECT_EQ(response.x_retry_after, c.x_retry_after) << c.name;
        // Every call logs its request line first; a second line follows only for logged statuses.
        std::vector<std::string> expected_log{"api_request GET " + url("/v1/x")};
        if (c.logged) {
            expected_log.push_back("api_request GET " + url("/v1/x") + " -> " +
                                   std::to_string(c.status));
        }
        EXPECT_EQ(m_log, expected_log) << c.name;

        // Encoded while it arrives, the record is the one the page would get from the value.
        auto encoded = call_encoded(get("/v1/x"));
        ASSERT_TRUE(encoded.ok()) << c.name << ": " << encoded.error();
        EXPECT_EQ(encoded.value(), api_response_to_json(response)) << c.name;
    }
}

TEST_F(Relay, FollowsRedirectsAndAnswersWithTheFinalAnswer) {
    // The first request gets a 302 that also carries Retry-After, and the follow-up to /v1/new
    // gets the final 200.
    serve([](const SeenRequest& request) {
        if (request.target == "/v1/old") {
            return CannedAnswer{302, {{"Location", "/v1/new"}, {"Retry-After", "1"}}, ""};
        }
        return CannedAnswer{200, {{"Content-Type", "text/plain"}}, "moved here"};
    });
    auto result = call(get("/v1/old"));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().status, 200);
    EXPECT_EQ(result.value().body, "moved here");
    EXPECT_EQ(result.value().retry_after, std::nullopt);  // said by the redirect, not the answer
    // One request for the redirect and one for its target show the relay followed the Location
    // itself.
    EXPECT_EQ(m_server->request_count(), 2U);

    auto encoded = call_encoded(get("/v1/old"));
    ASSERT_TRUE(encoded.ok()) << encoded.error();
    // The encoded path follows the same redirect and yields the same record as the plain value.
    EXPECT_EQ(encoded.value(), api_response_to_json(result.value()));
}

TEST_F(Relay, SendsTheTokenAsBearerOnlyWhenTheStoreHasOne) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });

    ASSERT_TRUE(call(get("/a")).ok());
    // The store in a fresh directory starts empty, so no Authorization line is sent at all.
    EXPECT_TRUE(only_request().values("Authorization").empty());

    // The token holds dots, a slash, plus, equals and a space, and it is sent after "Bearer " byte
    // for byte.
    m_tokens.write(std::string("tok.en/+= with space"));
    ApiRequest request = get("/b");
    request.headers = {{"Accept-Language", "de-CH, en;q=0.5"}};
    ASSERT_TRUE(call(request).ok());
    const SeenRequest seen = m_server->requests().back();
    EXPECT_EQ(seen.values("Authorization"),
              std::vector<std::string>{"Bearer tok.en/+= with space"});
    EXPECT_EQ(seen.values("Accept-Language"), std::vector<std::string>{"de-CH, en;q=0.5"});
    EXPECT_EQ(seen.values("User-Agent"), std::vector<std::string>{"Tarvine/0.17.1"});
    EXPECT_EQ(seen.values("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(seen.values("Accept-Encoding"), std::vector<std::string>{"gzip"});
    EXPECT_TRUE(seen.values("Content-Type").empty());
}

TEST_F(Relay, KeepsBothAuthorizationLinesAndThePagesAccept) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    m_tokens.write(std::string("abc"));
    ApiRequest request = get("/v1/me");
    request.headers = {
        {"Authorization", "Basic Zm9v"}, {"Accept", "application/json"}, {"X-Empty", ""}};
    ASSERT_TRUE(call(request).ok());
    const SeenRequest seen = only_request();
    EXPECT_EQ(seen.values("Authorization"), (std::vector<std::string>{"Bearer abc", "Basic Zm9v"}));
    EXPECT_EQ(seen.values("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(seen.values("X-Empty"), std::vector<std::string>{""});
}

TEST_F(Relay, SendsTheMethodAsGivenAndRefusesOnesThatAreNoToken) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    // Methods keep the case they were given, and names outside the usual set such as PURGE are
    // passed through as they are.
    for (const std::string method : {"get", "DELETE", "PURGE", "post"}) {
        ApiRequest request = get("/m");
        request.method = method;
        auto result = call(request);
        ASSERT_TRUE(result.ok()) << method << ": " << result.error();
        EXPECT_EQ(m_server->requests().back().method, method);
        EXPECT_EQ(m_log.front(), "api_request " + method + " " + url("/m"));
    }
    const std::size_t sent = m_server->request_count();
    // Each of these is not an HTTP token, being empty or holding a space, CR LF or parentheses.
    // Each fails with "method: " before any connection is made.
    for (const std::string method : {"", "GE T", "GET\r\n", "G(ET)"}) {
        ApiRequest request = get("/m");
        request.method = method;
        auto result = call(request);
        ASSERT_FALSE(result.ok()) << method;
        EXPECT_TRUE(result.error().starts_with("method: ")) << result.error();
    }
    // The count taken before the bad methods must not have grown.
    EXPECT_EQ(m_server->request_count(), sent);
}

TEST_F(Relay, SendsABodyAsJsonWithTheMethodGiven) {
    serve([](const SeenRequest&) { return CannedAnswer{201, {}, ""}; });
    for (const std::string method : {"POST", "PATCH", "PUT"}) {
        ApiRequest request = get("/v1/items/7");
        request.method = method;
        // The body holds a two-byte UTF-8 character and must reach the server byte for byte.
        request.body = "{\"read\":true,\"note\":\"\xC3\xA9\"}";
        auto result = call(request);
        ASSERT_TRUE(result.ok()) << result.error();
        const SeenRequest seen = m_server->requests().back();
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.body, *request.body);
        // A body is labelled application/json whatever the method, and no Expect header is sent
        // with it.
        EXPECT_EQ(seen.values("Content-Type"), std::vector<std::string>{"application/json"});
        EXPECT_TRUE(seen.values("Expect").empty());
    }
}

// The expected form for these parts and the boundary the request announced.
std::string expected_form(const std::string& boundary, const std::vector<std::string>& parts) {
    // Each part is introduced by a "--boundary" line and ends with CRLF, and the form closes with
    // "--boundary--" and CRLF. For no parts, that closing line alone is the body.
    std::string body;
    for (const std::string& part : parts) {
        body += "--" + boundary + "\r\n" + part + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

// Four groups of 16 lower-case hexadecimal digits joined by "-".
bool is_form_boundary(std::string_view boundary) {
    // 4 * 16 + 3 = 67 characters. Positions 16, 33 and 50 are the ones where i % 17 == 16, and
    // each must be '-'; every other position must be a lower-case hexadecimal digit.
    if (boundary.size() != 4 * 16 + 3) {
        return false;
    }
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        const char c = boundary[i];
        const bool ok = i % 17 == 16 ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string announced_boundary(const SeenRequest& seen) {
    // Requires exactly one Content-Type, of the form prefix plus a valid boundary. Otherwise it
    // records a failure and returns "", so the body comparison that follows also fails.
    const auto types = seen.values("Content-Type");
    EXPECT_EQ(types.size(), 1U);
    constexpr std::string_view kPrefix = "multipart/form-data; boundary=";
    if (types.empty() || !types.front().starts_with(kPrefix) ||
        !is_form_boundary(std::string_view(types.front()).substr(kPrefix.size()))) {
        ADD_FAILURE() << "not a form content type";
        return "";
    }
    return types.front().substr(kPrefix.size());
}

TEST_F(Relay, BuildsFormsFromPartsAndDropsTheBody) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    ApiRequest request = get("/v1/import");
    request.method = "POST";
    // This JSON body is dropped, because a part list takes precedence over body.
    request.body = "{\"ignored\":true}";
    // The parts cover base64 data with a file name and type, text with a line break, both data and
    // text, neither, and quotes in name and file name.
    request.multipart = std::vector<MultipartPart>{
        {"file", "feeds.opml", "text/x-opml; charset=utf-8", "PG9wbWwvPg==", std::nullopt},
        {"note", std::nullopt, std::nullopt, std::nullopt, "hello\r\nworld"},
        {"both", std::nullopt, std::nullopt, "AP8=", "not this"},
        {"neither", "empty.bin", "application/octet-stream", std::nullopt, std::nullopt},
        {"na\"me", "a\"b.txt", std::nullopt, std::nullopt, "q"},
    };
    auto result = call(request);
    ASSERT_TRUE(result.ok()) << result.error();
    const SeenRequest seen = only_request();
    const std::string boundary = announced_boundary(seen);
    // When both are given, data_b64 wins over text, and a part with neither has empty content.
    // Quotes in name and filename become %22, and text keeps its CR LF unchanged.
    EXPECT_EQ(
        seen.body,
        expected_form(boundary,
                      {
                          "Content-Disposition: form-data; name=\"file\"; "
                          "filename=\"feeds.opml\"\r\nContent-Type: text/x-opml; "
                          "charset=utf-8\r\n\r\n<opml/>",
                          "Content-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\nworld",
                          std::string("Content-Disposition: form-data; name=\"both\"\r\n\r\n") +
                              std::string("\x00\xff", 2),
                          "Content-Disposition: form-data; name=\"neither\"; "
                          "filename=\"empty.bin\"\r\nContent-Type: "
                          "application/octet-stream\r\n\r\n",
                          "Content-Disposition: form-data; name=\"na%22me\"; "
                          "filename=\"a%22b.txt\"\r\n\r\nq",
                      }));
    // The Content-Length sent matches the full form body's size.
    EXPECT_EQ(seen.values("Content-Length"),
              std::vector<std::string>{std::to_string(seen.body.size())});
}

TEST_F(Relay, SendsAnEmptyFormForNoParts) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    ApiRequest request = get("/v1/upload");
    request.method = "POST";
    // An empty list is still a form, unlike an absent one, so a Content-Type with a boundary and
    // the closing line are sent.
    request.multipart = std::vector<MultipartPart>{};
    ASSERT_TRUE(call(request).ok());
    const SeenRequest seen = only_request();
    EXPECT_EQ(seen.body, expected_form(announced_boundary(seen), {}));
}

TEST_F(Relay, RefusesBadPartsBeforeAnythingIsSent) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    struct Case {
        MultipartPart part;
        std::string prefix;
    };
    // Base64 must be padded, canonical, free of whitespace and in the standard alphabet. The media
    // type must have a type, a subtype and name=value parameters, and a quoted value may hold no
    // CR, LF or NUL.
    const Case cases[] = {
        {{"f", {}, {}, "aGk", {}}, "b64 decode: "},    // padding missing
        {{"f", {}, {}, "aGk==", {}}, "b64 decode: "},  // too much padding
        {{"f", {}, {}, "aGl=", {}}, "b64 decode: "},   // not canonical
        {{"f", {}, {}, "aG k=", {}}, "b64 decode: "},  // whitespace
        {{"f", {}, {}, "aGk_", {}}, "b64 decode: "},   // URL-safe alphabet
        {{"f", {}, "png", {}, "x"}, "mime: "},
        {{"f", {}, "text/", {}, "x"}, "mime: "},
        {{"f", {}, "text/plain; charset", {}, "x"}, "mime: "},
        // A line break inside a quoted parameter would end the part's header line early.
        {{"f", {}, "text/plain; a=\"x\r\nContent-Disposition: form-data; name=evil\"", {}, "x"},
         "mime: "},
        {{"f", {}, "text/plain; a=\"x\n\"", {}, "x"}, "mime: "},
        {{"f", {}, "text/plain; a=\"\\\r\"", {}, "x"}, "mime: "},
        {{"f", {}, std::string("text/plain; a=\"\0\"", 17), {}, "x"}, "mime: "},
    };
    for (const Case& c : cases) {
        ApiRequest request = get("/v1/upload");
        request.method = "POST";
        // The bad part comes after a valid one, so each refusal shows the check reaches every
        // part, not just the first.
        request.multipart = std::vector<MultipartPart>{{"ok", {}, {}, "aGk=", {}}, c.part};
        auto result = call(request);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().starts_with(c.prefix)) << result.error();
        // A form problem is logged with no "send failed" line, unlike transport failures.
        EXPECT_EQ(m_log.size(), 1U) << "only the request line";
    }
    // Every refusal happened before connecting, across all cases.
    EXPECT_EQ(m_server->request_count(), 0U);
}

TEST_F(Relay, ReportsTransportFailuresAsSendAndBodyFailuresAsBody) {
    // The short total timeout ends each stall quickly and turns it into a failure.
    m_settings.total_timeout = std::chrono::milliseconds(300);
    struct Case {
        std::string name;
        Stall stall;
        std::string prefix;
        bool send_failed_logged;
    };
    const Case cases[] = {
        {"no answer", Stall::BeforeHead, "send: ", true},
        {"head but no body", Stall::AfterHead, "body: ", false},
    };
    for (const Case& c : cases) {
        // BeforeHead sends nothing back, while AfterHead sends the status line and headers and
        // then stops before the body.
        serve([&](const SeenRequest&) { return CannedAnswer{200, {}, "partial", c.stall}; });
        auto result = call(get("/slow"));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.name << ": " << result.error();
        ASSERT_EQ(m_log.size(), c.send_failed_logged ? 2U : 1U) << c.name;
        if (c.send_failed_logged) {
            // substr(6) removes the six characters of "send: ", so the log line carries the same
            // reason as the error.
            EXPECT_EQ(m_log[1], "api_request send failed: " + result.error().substr(6));
        }
        // The encoded form fails with the same prefix, so both forms sort failures alike.
        auto encoded = call_encoded(get("/slow"));
        ASSERT_FALSE(encoded.ok()) << c.name;
        EXPECT_TRUE(encoded.error().starts_with(c.prefix)) << c.name << ": " << encoded.error();
    }
}

TEST_F(Relay, ReportsRefusedConnectionsBadUrlsAndBadHeadersAsSendFailures) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    // The base points at the loopback port given by unused_loopback_port, so the connection is
    // expected to be refused and reported as "send: ".
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    testing::internal::CaptureStderr();
    auto result = relay_api_request(get("/x"), refused, m_tokens, m_settings);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("send: ")) << result.error();

    // Each of these requests holds bytes that cannot be sent as they are: a space, CR LF or NUL in
    // the path, a space in a header name, or CR LF in a header value.
    ApiRequest bad_path = get("/a path with spaces");
    ApiRequest split_path = get("/x HTTP/1.1\r\nX-Evil: 1\r\n\r\nGET /y");
    ApiRequest cut_path = get(std::string("/x\0/y", 5));  // must not become "/x"
    ApiRequest bad_name = get("/x");
    bad_name.headers = {{"Bad Name", "v"}};
    ApiRequest bad_value = get("/x");
    bad_value.headers = {{"X-Injected", "v\r\nEvil: 1"}};
    for (const ApiRequest& request : {bad_path, split_path, cut_path, bad_name, bad_value}) {
        auto refused_result = call(request);
        ASSERT_FALSE(refused_result.ok());
        EXPECT_TRUE(refused_result.error().starts_with("send: ")) << refused_result.error();
        // Each refusal logs the request line and then a "send failed" line, as a transport failure
        // does.
        ASSERT_EQ(m_log.size(), 2U);
        EXPECT_TRUE(m_log[1].starts_with("api_request send failed: ")) << m_log[1];
    }
    // None of these requests reached the server.
    EXPECT_EQ(m_server->request_count(), 0U);

    // A token that cannot be a header value fails the same way, and the failure does not show it.
    m_tokens.write(std::string("secret\nvalue"));
    auto token_result = call(get("/x"));
    ASSERT_FALSE(token_result.ok());
    EXPECT_TRUE(token_result.error().starts_with("send: "));
    // Neither the error text nor any log line may contain the token.
    EXPECT_EQ(token_result.error().find("secret"), std::string::npos);
    for (const std::string& line : m_log) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

// The page's path is appended to the API base as it is, so anything but an absolute path could
// change the host the bearer token goes to ("@host/x" makes the base a user name).
TEST_F(Relay, RefusesPathsThatDoNotBeginWithASlashSoTheTokenStaysWithTheApi) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    TestServer elsewhere([](const SeenRequest&) { return CannedAnswer{200, {}, "stolen"}; });
    m_tokens.write(std::string("secret-token"));
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    // None of these begins with a slash. The "@" and ":@" forms would make the base into user
    // information before the second server's address. The second server is real, so any request
    // that reached it would show in its count.
    const std::string paths[] = {"@" + other + "/x", ":@" + other + "/x", "",   "?q=1",
                                 "v1/items",         ".evil.example/x",   "#/x"};
    for (const std::string& path : paths) {
        auto result = call(get(path));
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_TRUE(result.error().starts_with("send: ")) << path << ": " << result.error();
        // Each refusal is logged as a send failure whose text matches the error after "send: ".
        ASSERT_EQ(m_log.size(), 2U) << path;
        EXPECT_EQ(m_log[1], "api_request send failed: " + result.error().substr(6));
    }
    // Neither the second server nor the API server received anything, so the token went nowhere.
    EXPECT_EQ(elsewhere.request_count(), 0U);
    EXPECT_EQ(m_server->request_count(), 0U);
}

// A redirect to another origin (here another port) must not carry the bearer token there.
TEST_F(Relay, DoesNotCarryTheTokenAcrossARedirectToAnotherOrigin) {
    TestServer elsewhere([](const SeenRequest&) { return CannedAnswer{200, {}, "there"}; });
    serve([&](const SeenRequest&) {
        // Every request gets a 302 whose Location names the second server's origin, which differs
        // only in port.
        return CannedAnswer{302, {{"Location", elsewhere.origin() + "/landing"}}, ""};
    });
    m_tokens.write(std::string("secret-token"));
    auto result = call(get("/v1/moved"));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().body, "there");
    // Exactly one request reached the other origin and it had no Authorization, although the store
    // held a token. The body "there" shows the redirect was still followed.
    ASSERT_EQ(elsewhere.request_count(), 1U);
    EXPECT_TRUE(elsewhere.requests().front().values("Authorization").empty());
}

// The relay frames and routes the request itself: a page-supplied header that would change where
// the body ends or where the request goes is refused before anything is sent, so a body cannot
// be cut short and the rest read as a second request by whatever sits in front of the API.
TEST_F(Relay, RefusesPageHeadersThatFrameOrRouteTheRequest) {
    serve([](const SeenRequest&) { return CannedAnswer{}; });
    // The list covers length, transfer coding, host, connection-level and Expect headers, and
    // "content-length" in lower case shows names are matched regardless of case.
    const std::pair<std::string, std::string> headers[] = {{"Content-Length", "0"},
                                                           {"content-length", "3"},
                                                           {"Transfer-Encoding", "chunked"},
                                                           {"Host", "evil.example"},
                                                           {"Connection", "keep-alive, Upgrade"},
                                                           {"Upgrade", "websocket"},
                                                           {"TE", "trailers"},
                                                           {"Trailer", "X-Evil"},
                                                           {"Expect", "100-continue"},
                                                           {"Keep-Alive", "timeout=5"},
                                                           {"Proxy-Connection", "keep-alive"}};
    for (const auto& header : headers) {
        ApiRequest request = get("/v1/items");
        request.method = "POST";
        // The body carries the text of a second request after the JSON, so that it would matter if
        // framing were changed.
        request.body = "{\"a\":1}GET /admin HTTP/1.1\r\nHost: api\r\n\r\n";
        request.headers = {header};
        auto result = call(request);
        ASSERT_FALSE(result.ok()) << header.first;
        // Every such header fails with "send: ".
        EXPECT_TRUE(result.error().starts_with("send: ")) << header.first << ": " << result.error();
    }
    // No case reached the server.
    EXPECT_EQ(m_server->request_count(), 0U);
}

// An answer too large to cross to the page is refused as a body failure instead of growing
// memory until an allocation fails inside the transfer, which would end the program.
TEST_F(Relay, RefusesAnAnswerLargerThanTheBodyLimit) {
    // Exactly 1000 bytes fits and 1001 fails, so the limit is inclusive.
    m_settings.max_body_bytes = 1000;
    serve([](const SeenRequest& request) {
        return CannedAnswer{200, {}, std::string(request.target == "/fits" ? 1000 : 1001, 'x')};
    });
    auto fits = call(get("/fits"));
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ(fits.value().body.size(), 1000U);
    auto encoded_fits = call_encoded(get("/fits"));
    ASSERT_TRUE(encoded_fits.ok()) << encoded_fits.error();

    auto too_large = call(get("/too-large"));
    ASSERT_FALSE(too_large.ok());
    // The message names the limit in force, and the encoded form fails with the very same text.
    EXPECT_EQ(too_large.error(), "body: the answer is larger than 1000 bytes");
    auto encoded = call_encoded(get("/too-large"));
    ASSERT_FALSE(encoded.ok());
    EXPECT_EQ(encoded.error(), "body: the answer is larger than 1000 bytes");
    // The default is 256 << 20 = 268435456 bytes.
    EXPECT_EQ(RelaySettings{}.max_body_bytes, std::size_t{256} << 20);
}

}  // namespace
}  // namespace tarvine
