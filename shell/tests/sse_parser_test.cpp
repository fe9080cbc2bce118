/*
 * Tests SseParser, which cuts a byte stream fed in chunks into named events, and sse_payload,
 * which turns an event's data into JSON. A parser keeps state between feed calls: partial lines,
 * partial UTF-8 characters, the pending event's name and data, and whether it has overflowed.
 * feed_all runs one parser over a list of chunks, so the same stream cut in different ways can be
 * compared. describe turns a list of events into one string for comparison. The tables of cases
 * cover field parsing, line endings, UTF-8 repair, the event size limit and payload parsing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvine/alerts/sse_parser.hpp"

namespace tarvine {
namespace {

using Json = nlohmann::json;

// One parser serves every chunk, so lines, characters and events cut across chunks must be joined
// by the parser itself; events from each feed call are moved out in order.
std::vector<SseEvent> feed_all(const std::vector<std::string>& chunks) {
    SseParser parser;
    std::vector<SseEvent> events;
    for (const auto& chunk : chunks) {
        for (auto& event : parser.feed(chunk)) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

// Joins every event into one string so that EXPECT_EQ checks the count and order of events at once
// and prints a readable difference; the data is dumped as a JSON string so newlines and CRs show
// as escapes, e.g. {"message", "a\nb"} becomes [message|"a\nb"].
std::string describe(const std::vector<SseEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        out += "[" + e.name + "|" + Json(e.data).dump() + "]";
    }
    return out;
}

TEST(SseParser, CutsLinesIntoEvents) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<SseEvent> events;
    };
    // Each case lists the expected events in order; an empty list means the input must dispatch
    // nothing.
    const Case cases[] = {
        {"event and data",
         {"event: new_articles\ndata: {\"a\":1}\n\n"},
         {{"new_articles", "{\"a\":1}"}}},
        {"default name", {"data: hello\n\n"}, {{"message", "hello"}}},
        {"data lines joined", {"data: a\ndata: b\n\n"}, {{"message", "a\nb"}}},
        {"no space after colon", {"data:x\n\n"}, {{"message", "x"}}},
        {"one space removed", {"data: x\n\n"}, {{"message", "x"}}},
        {"only one space removed", {"data:  x\n\n"}, {{"message", " x"}}},
        {"tab is not a space", {"data:\tx\n\n"}, {{"message", "\tx"}}},
        {"value keeps later colons", {"data: a: b\n\n"}, {{"message", "a: b"}}},
        {"CRLF", {"event: e\r\ndata: 1\r\n\r\n"}, {{"e", "1"}}},
        {"every trailing CR removed", {"data: 1\r\r\n\r\r\n"}, {{"message", "1"}}},
        {"lone CR stays inside the line", {"data: a\rb\n\n"}, {{"message", "a\rb"}}},
        {"lone CR does not end a line", {"data: a\r\rdata: b\n\n"}, {{"message", "a\r\rdata: b"}}},
        {"event without data dispatches nothing and resets the name",
         {"event: x\n\ndata: y\n\n"},
         {{"message", "y"}}},
        {"name resets after each event",
         {"event: a\ndata: 1\n\ndata: 2\n\n"},
         {{"a", "1"}, {"message", "2"}}},
        {"last event line wins", {"event: a\nevent: b\ndata: 1\n\n"}, {{"b", "1"}}},
        {"empty event value means the default", {"event:\ndata: 1\n\n"}, {{"message", "1"}}},
        {"id, retry and comments have no effect",
         {"id: 7\nretry: 10\n: keep-alive\nevent: e\n:event: other\ndata: d\nid\n\n"},
         {{"e", "d"}}},
        {"line without colon is a field with empty value", {"data\ndata\n\n"}, {{"message", "\n"}}},
        {"empty data line still dispatches", {"data:\n\n"}, {{"message", ""}}},
        {"field names are case-sensitive", {"Data: x\nEVENT: y\n\n"}, {}},
        {"blank lines alone dispatch nothing", {"\n\n\r\n\ndata: x\n\n"}, {{"message", "x"}}},
        {"an event not closed by an empty line is not dispatched", {"data: x\n", "data: y"}, {}},
        {"lines split across chunks", {"da", "ta: he", "llo\n", "\n"}, {{"message", "hello"}}},
        {"CR and LF in different chunks", {"data: x\r", "\n\r", "\n"}, {{"message", "x"}}},
        {"several events in one chunk",
         {"data: 1\n\ndata: 2\n\nevent: z\ndata: 3\n\n"},
         {{"message", "1"}, {"message", "2"}, {"z", "3"}}},
        {"invalid byte replaced",
         {"data: a\xFF"
          "b\n\n"},
         {{"message",
           "a\xEF\xBF\xBD"
           "b"}}},
        {"truncated sequence before the line feed",
         {"data: \xE2\x82\n\n"},
         {{"message", "\xEF\xBF\xBD"}}},
        {"truncated sequence across chunks, then ASCII",
         {"data: \xE2", "\x82", "A\n\n"},
         {{"message",
           "\xEF\xBF\xBD"
           "A"}}},
        {"invalid bytes in the field name",
         {"d\xC3"
          "ata: x\nevent\xFF: y\n\n"},
         {}},
    };
    // The case's description labels any failure.
    for (const auto& c : cases) {
        EXPECT_EQ(describe(feed_all(c.chunks)), describe(c.events)) << c.what;
    }
}

// A character split between two chunks is decoded whole, wherever the split falls, and so is an
// invalid sequence: the result never depends on how the stream was cut.
TEST(SseParser, DecodesCharactersSplitAtEveryByte) {
    // Valid characters of two, three and four bytes, then invalid sequences, so splits fall inside
    // both kinds.
    const std::string texts[] = {
        "caf\xC3\xA9",                           // 2 bytes
        "\xE2\x82\xAC 5",                        // 3 bytes
        "\xF0\x9F\x98\x80!",                     // 4 bytes
        "x\xE2\x82y\xF0\x9F\x98z\xC3",           // truncated sequences inside the text
        "\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80",  // surrogate, overlong, beyond U+10FFFF
    };
    for (const auto& text : texts) {
        // The event name is multibyte too, so some cuts fall inside a character of the field
        // value.
        const std::string stream = "event: \xC3\xA9t\xC3\xA9\ndata: " + text + "\n\n";
        const auto whole = feed_all({stream});
        // The unsplit stream gives the single event every split must reproduce.
        ASSERT_EQ(whole.size(), 1U);
        // Cuts run from 1 to size - 1, so both pieces are non-empty and every byte boundary is
        // tried once.
        for (std::size_t cut = 1; cut < stream.size(); ++cut) {
            EXPECT_EQ(describe(feed_all({stream.substr(0, cut), stream.substr(cut)})),
                      describe(whole))
                << "cut at " << cut;
        }
        // One-byte chunks split every character at every one of its boundaries.
        std::vector<std::string> bytes;
        for (const char c : stream) {
            bytes.emplace_back(1, c);
        }
        EXPECT_EQ(describe(feed_all(bytes)), describe(whole)) << "byte by byte";
    }
    // The valid ones keep their characters; the invalid bytes become U+FFFD.
    EXPECT_EQ(feed_all({"data: \xE2\x82\xAC\n\n"}).at(0).data, "\xE2\x82\xAC");
    EXPECT_EQ(feed_all({"data: \xE2", "\x82", "\xAC\n\n"}).at(0).data, "\xE2\x82\xAC");
    // The truncated E2 82 becomes one U+FFFD, not one per byte, and the y after it is kept.
    EXPECT_EQ(feed_all({"data: x\xE2\x82y\n\n"}).at(0).data, "x\xEF\xBF\xBDy");
}

// A stream that never ends its line or its event must not grow memory without bound: once one
// event holds more than kMaxEventBytes the parser gives up on the connection. Events completed
// before that still count; an event just under the limit is taken whole.
TEST(SseParser, GivesUpOnAnEventLargerThanTheLimit) {
    // With "data: " and the two line feeds, this event takes kMaxEventBytes - 92 bytes, just under
    // the limit.
    const std::string under(kMaxEventBytes - 100, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::size_t events;
        bool overflowed;
    };
    // The endless line totals kMaxEventBytes + 107 bytes with no line feed; the data lines are
    // 1001 bytes each, kMaxEventBytes / 900 of them; the comment line shows that bytes of a line
    // with no effect still count.
    const Case cases[] = {
        {"just under the limit", {"data: " + under + "\n\n"}, 1, false},
        {"one endless line", {"data: " + under, std::string(200, 'y'), "z"}, 0, true},
        {"endless data lines",
         std::vector<std::string>(kMaxEventBytes / 900, "data: " + std::string(994, 'd') + "\n"), 0,
         true},
        {"an event, then an endless line",
         {"data: 1\n\n", ": " + std::string(kMaxEventBytes, 'c')},
         1,
         true},
    };
    for (const Case& c : cases) {
        SseParser parser;
        std::size_t events = 0;
        for (const auto& chunk : c.chunks) {
            events += parser.feed(chunk).size();
        }
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(parser.overflowed(), c.overflowed) << c.what;
        // Once overflowed, the parser stays stopped: even a complete event fed later yields
        // nothing.
        if (c.overflowed) {
            EXPECT_TRUE(parser.feed("\n\ndata: late\n\n").empty()) << c.what;
        }
    }
}

TEST(SseParser, PayloadIsJsonOrWrappedText) {
    // deep_ok nests exactly kMaxPayloadDepth arrays and is accepted; too_deep adds one more level
    // and is treated as plain text.
    const std::string deep_ok =
        std::string(kMaxPayloadDepth, '[') + std::string(kMaxPayloadDepth, ']');
    const std::string too_deep = "[" + deep_ok + "]";
    // Brackets inside a JSON string do not count toward the depth limit.
    const std::string brackets_in_string = "[\"" + std::string(500, '[') + "\"]";
    struct Case {
        std::string data;
        Json payload;
    };
    // Any complete JSON value, with surrounding whitespace allowed, comes back as parsed; anything
    // else, including empty data, trailing text or cut-off JSON, is wrapped as {"message": data}.
    const Case cases[] = {
        {"{\"a\":1}", Json{{"a", 1}}},
        {"hello", Json{{"message", "hello"}}},
        {"a\nb", Json{{"message", "a\nb"}}},
        {"42", Json(42)},
        {"\"text\"", Json("text")},
        {"null", Json(nullptr)},
        {"[1,2]", Json::array({1, 2})},
        {" {\"a\":1}\n", Json{{"a", 1}}},
        {"", Json{{"message", ""}}},
        {"{\"a\":1} trailing", Json{{"message", "{\"a\":1} trailing"}}},
        {"{\"a\":", Json{{"message", "{\"a\":"}}},
        {deep_ok, Json::parse(deep_ok)},
        {too_deep, Json{{"message", too_deep}}},
        {brackets_in_string, Json::array({std::string(500, '[')})},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters label a failure, since the deep inputs are long.
        EXPECT_EQ(sse_payload(c.data), c.payload) << c.data.substr(0, 40);
    }
}

}  // namespace
}  // namespace tarvine
