/*
 * Tests ResponseHeadReader and the ASCII-only helpers iequals and trim. The reader is fed header
 * lines one at a time, and feed returns true when the head of the final answer is complete.
 * read_head runs a reader over a list of lines, keeps the head from the last feed that returned
 * true along with its index, and checks that later lines leave the reader's fields unchanged. The
 * table covers interim answers, redirects that are followed or not, unreadable status lines and a
 * head cut off before its blank line.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tarvine/http/response_head.hpp"
#include "tarvine/util/strings.hpp"

namespace tarvine {
namespace {

// Feeds lines as libcurl hands them over; returns the head once the final answer's is complete.
std::optional<ResponseHead> read_head(Redirects redirects, const std::vector<std::string>& lines,
                                      std::size_t* completed_at = nullptr) {
    // Redirects tells the reader whether a 3xx block with a Location is followed by another block
    // or is itself the final answer.
    ResponseHeadReader reader(redirects);
    std::optional<ResponseHead> head;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (reader.feed(lines[i])) {
            // Reassigned on every completing feed, so head ends as the last block the reader
            // reported complete.
            head = reader.head();
            if (completed_at != nullptr) {
                *completed_at = i;
            }
        }
    }
    if (head) {
        // Lines after the final head (trailers) leave it as it was.
        EXPECT_EQ(reader.head().fields, head->fields);
    }
    return head;
}

struct HeadCase {
    const char* name;
    Redirects redirects;
    std::vector<std::string> lines;
    long status;  // 0: no final head
    // Expected Location of the final head, or null when it should have none.
    const char* location;
};

TEST(ResponseHeadReader, KeepsOnlyTheFinalAnswersBlock) {
    const std::vector<HeadCase> cases = {
        {"an interim answer comes first",
         Redirects::not_followed,
         {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Content-Type: text/plain\r\n", "\r\n"},
         200,
         nullptr},
        {"a redirect the client follows is not the answer",
         Redirects::followed,
         {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n", "HTTP/2 200\r\n", "\r\n"},
         200,
         nullptr},
        {"a redirect the client does not follow is the answer",
         Redirects::not_followed,
         {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n"},
         302,
         "/next"},
        {"a redirect without a target ends the transfer",
         Redirects::followed,
         {"HTTP/1.1 301 Moved Permanently\r\n", "\r\n"},
         301,
         nullptr},
        {"an unreadable status line never completes",
         Redirects::not_followed,
         {"HTTP/1.1 2x0 OK\r\n", "\r\n"},
         0,
         nullptr},
        {"a negative status is unreadable",
         Redirects::not_followed,
         {"HTTP/1.1 -20 OK\r\n", "\r\n"},
         0,
         nullptr},
        {"the body never arrives without its head",
         Redirects::not_followed,
         {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n"},
         0,
         nullptr},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto head = read_head(c.redirects, c.lines);
        // A status of 0 means no line should ever have completed a head.
        if (c.status == 0) {
            EXPECT_FALSE(head.has_value());
            continue;
        }
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->first("location"),
                  c.location ? std::optional<std::string>(c.location) : std::nullopt);
        // Nothing of an earlier block survives into the final one.
        EXPECT_FALSE(head->first("X-Early").has_value());
    }
}

TEST(ResponseHeadReader, ReadsFieldsAsSentAndIgnoresTrailers) {
    std::size_t completed_at = 0;
    const auto head =
        read_head(Redirects::not_followed,
                  {"HTTP/1.1 200 OK\r\n", "Set-Cookie:  a=1 ; b \t\r\n", "set-cookie: c=2\r\n",
                   "not a field\r\n", "Empty:\r\n", "\r\n", "Trailer-Field: late\r\n", "\r\n"},
                  &completed_at);
    ASSERT_TRUE(head.has_value());
    // Index 5 is the blank line that ends the first block. The blank line at index 7, after the
    // trailer, does not count as another completion.
    EXPECT_EQ(completed_at, 5U);
    // Names compare without regard to case; values keep their inner bytes.
    EXPECT_EQ(head->all("SET-COOKIE"), (std::vector<std::string>{"a=1 ; b", "c=2"}));
    // A field with no value is kept as an empty string rather than dropped.
    EXPECT_EQ(head->first("empty"), std::optional<std::string>(""));
    EXPECT_FALSE(head->first("Trailer-Field").has_value());
    // Three fields: both Set-Cookie lines and Empty. The line without a colon is dropped.
    EXPECT_EQ(head->fields.size(), 3U);
}

TEST(Strings, FoldOnlyAsciiAndTrimHttpWhitespace) {
    EXPECT_TRUE(iequals("Content-Type", "content-TYPE"));
    // A prefix does not match; the lengths must agree.
    EXPECT_FALSE(iequals("Content-Type", "Content-Typ"));
    // Bytes above ASCII are compared as they are, never folded by a locale.
    EXPECT_FALSE(iequals("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(trim(" \t value with  spaces\r\n"), "value with  spaces");
    // A string of whitespace alone trims to empty.
    EXPECT_EQ(trim(" \r\n\t"), "");
}

}  // namespace
}  // namespace tarvine
