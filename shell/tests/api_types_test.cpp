/*
 * Tests the pieces beneath the relay: strict base64 decoding, media type checks, multipart form
 * building with its boundary source, the checks and decoding of a page's JSON request, and
 * encoding a response as record text. The record encoder is driven by start, then append_body any
 * number of times, then finish with the whole response. recycle_record_text hands a finished
 * buffer back for a later encoder to reuse. Several tests compare the streamed text with
 * encode_api_response and with api_response_to_json, so all three must stay in agreement.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarvine/api/api_types.hpp"
#include "tarvine/api/multipart.hpp"

namespace tarvine {
namespace {

using Json = nlohmann::json;

TEST(StrictBase64, AcceptsOnlyCanonicalPaddedStandardBase64) {
    struct Case {
        std::string input;
        std::optional<std::string> decoded;  // nothing: refused
    };
    // Accepted input is a multiple of four characters in the standard alphabet, with '=' only at
    // the end. Empty input decodes to empty, "+/+/" shows '+' and '/' are accepted, and "-_-_"
    // shows the URL-safe pair is refused.
    const Case cases[] = {
        {"", ""},
        {"aGk=", "hi"},
        {"aGVsbG8=", "hello"},
        {"aGVs", "hel"},
        {"AP8=", std::string("\x00\xff", 2)},
        {"+/+/", "\xfb\xff\xbf"},
        {"aGk", std::nullopt},       // padding missing
        {"aGk==", std::nullopt},     // padding too long
        {"aGVsbG8", std::nullopt},   // padding missing
        {"aGl=", std::nullopt},      // unused bits set
        {"aGVsbG9=", std::nullopt},  // unused bits set
        {"a", std::nullopt},
        {"aGk=aGk=", std::nullopt},  // padding in the middle
        {"aG k=", std::nullopt},
        {"aGk=\n", std::nullopt},
        {"-_-_", std::nullopt},  // URL-safe alphabet
        {"====", std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = decode_base64_strict(c.input);
        if (c.decoded) {
            ASSERT_TRUE(result.ok()) << c.input << ": " << result.error();
            EXPECT_EQ(result.value(), *c.decoded) << c.input;
        } else {
            ASSERT_FALSE(result.ok()) << c.input;
            EXPECT_FALSE(result.error().empty()) << c.input;
        }
    }
    EXPECT_EQ(decode_base64_strict("aGk").error(), "Invalid padding");
    // The messages are pinned exactly; symbol 32 is the space character, and offset 2 is its index
    // in "aG k=".
    EXPECT_EQ(decode_base64_strict("aG k=").error(), "Invalid symbol 32, offset 2.");
}

TEST(MediaType, AcceptsTypeSlashSubtypeWithParameters) {
    struct Case {
        std::string input;
        bool valid;
    };
    // A type and a subtype are both required around one slash, and each parameter needs a name and
    // a value. A quoted value may hold spaces and semicolons but must be closed. A trailing space
    // is accepted, while a space inside the type or a non-ASCII byte is refused.
    const Case cases[] = {
        {"image/png", true},
        {"text/plain; charset=utf-8", true},
        {"text/plain;charset=\"utf-8\"", true},
        {"application/vnd.api+json", true},
        {"multipart/mixed; boundary=\"a b;c\"; x=1", true},
        {"text/plain ", true},
        {"", false},
        {"png", false},
        {"/png", false},
        {"image/", false},
        {"image/png;", false},
        {"image/png; charset", false},
        {"image/png; charset=", false},
        {"image/png; =x", false},
        {"text/plain; x=\"open", false},
        {"text plain", false},
        {"text/pl ain", false},
        {"t\xC3\xA9xt/plain", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!media_type_problem(c.input).has_value(), c.valid) << c.input;
    }
    // A string without a slash gives this exact message.
    EXPECT_EQ(*media_type_problem("png"), "a slash (/) was missing between the type and subtype");
}

TEST(MultipartForm, DrawsAnotherBoundaryWhileOneOccursInTheContent) {
    int draws = 0;
    // The boundary source returns "XYZ" first, which occurs in the text "..XYZ..", so the builder
    // draws again and takes "abc".
    const auto boundaries = [&draws]() { return ++draws == 1 ? std::string("XYZ") : "abc"; };
    auto form = build_multipart_form({{"f", {}, {}, {}, "..XYZ.."}}, boundaries);
    ASSERT_TRUE(form.ok()) << form.error();
    EXPECT_EQ(form.value().boundary, "abc");
    EXPECT_EQ(form.value().body,
              "--abc\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n..XYZ..\r\n--abc--\r\n");
    // Two successive random boundaries differ.
    EXPECT_NE(random_boundary(), random_boundary());
}

TEST(ApiRequestDecoding, RefusesWrongJsonTypesWithTheDecodersMessage) {
    struct Case {
        Json req;
        std::optional<std::string> problem;
    };
    // check_api_request returns nothing for a valid request and the decoder's message otherwise. A
    // null optional member counts as absent, and unknown members such as "extra" and "other" are
    // ignored.
    const Case cases[] = {
        {{{"method", "GET"}, {"path", "/v1/items"}}, std::nullopt},
        {{{"method", "GET"},
          {"path", "/"},
          {"headers", nullptr},
          {"body", nullptr},
          {"multipart", nullptr},
          {"extra", 5}},
         std::nullopt},
        {{{"method", "POST"},
          {"path", "/"},
          {"headers", {{"X-A", "1"}}},
          {"body", "{}"},
          {"multipart", Json::array({{{"name", "f"}, {"filename", nullptr}, {"other", 1}}})}},
         std::nullopt},
        {"text", "invalid type: string \"text\", expected struct ApiRequest"},
        {Json::array(), "invalid type: sequence, expected struct ApiRequest"},
        {{{"path", "/"}}, "missing field `method`"},
        {{{"method", "GET"}}, "missing field `path`"},
        {{{"method", 5}, {"path", "/"}}, "invalid type: integer `5`, expected a string"},
        {{{"method", "GET"}, {"path", nullptr}}, "invalid type: null, expected a string"},
        {{{"method", "GET"}, {"path", "/"}, {"body", {{"a", 1}}}},
         "invalid type: map, expected a string"},
        {{{"method", "GET"}, {"path", "/"}, {"headers", {{"X-A", 1}}}},
         "invalid type: integer `1`, expected a string"},
        {{{"method", "GET"}, {"path", "/"}, {"headers", "X-A: 1"}},
         "invalid type: string \"X-A: 1\", expected a map"},
        {{{"method", "GET"}, {"path", "/"}, {"multipart", {{"name", "f"}}}},
         "invalid type: map, expected a sequence"},
        {{{"method", "GET"}, {"path", "/"}, {"multipart", Json::array({"f"})}},
         "invalid type: string \"f\", expected struct MultipartPart"},
        {{{"method", "GET"}, {"path", "/"}, {"multipart", Json::array({{{"text", "x"}}})}},
         "missing field `name`"},
        {{{"method", "GET"},
          {"path", "/"},
          {"multipart", Json::array({{{"name", "f"}, {"data_b64", true}}})}},
         "invalid type: boolean `true`, expected a string"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_api_request(c.req), c.problem) << c.req.dump();
    }
}

TEST(ApiRequestDecoding, ConvertsEveryMember) {
    const Json req = {
        {"method", "PUT"},
        {"path", "/v1/x?y=1"},
        {"headers", {{"X-A", "1"}, {"Accept", "text/html"}}},
        {"body", "{}"},
        {"multipart", Json::array({{{"name", "f"},
                                    {"filename", "a.txt"},
                                    {"content_type", "text/plain"},
                                    {"data_b64", "aGk="},
                                    {"text", nullptr}}})},
    };
    // Decoding is done only after the check passes.
    ASSERT_EQ(check_api_request(req), std::nullopt);
    const ApiRequest request = decode_api_request(req);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/v1/x?y=1");
    EXPECT_EQ(request.headers.size(), 2U);
    EXPECT_EQ(request.body, "{}");
    ASSERT_TRUE(request.multipart.has_value());
    ASSERT_EQ(request.multipart->size(), 1U);
    const MultipartPart& part = request.multipart->front();
    EXPECT_EQ(part.name, "f");
    EXPECT_EQ(part.filename, "a.txt");
    EXPECT_EQ(part.content_type, "text/plain");
    EXPECT_EQ(part.data_b64, "aGk=");
    EXPECT_EQ(part.text, std::nullopt);

    // Without optional members, headers are empty and body and multipart are absent.
    const ApiRequest bare = decode_api_request({{"method", "GET"}, {"path", "/"}});
    EXPECT_TRUE(bare.headers.empty());
    EXPECT_EQ(bare.body, std::nullopt);
    EXPECT_EQ(bare.multipart, std::nullopt);
}

TEST(ApiResponseEncoding, WritesTheRecordInOrderWithTheBodyAsBytes) {
    ApiResponse response{429, std::string("\x00\x09\x0a\x63\x64\xff", 6), "text/plain", "30", "31",
                         {}};
    // The keys come in the order status, body, content_type, headers. The body is an array of
    // unsigned byte values, so 0x63 is 99 and 0xff is 255. headers holds lower-case names, and
    // only for the rate-limit values present.
    EXPECT_EQ(encode_api_response(response),
              "{\"status\":429,\"body\":[0,9,10,99,100,255],\"content_type\":\"text/plain\","
              "\"headers\":{\"retry-after\":\"30\",\"x-retry-after\":\"31\"}}");
    EXPECT_EQ(encode_api_response(ApiResponse{204, "", "", {}, {}, {}}),
              "{\"status\":204,\"body\":[],\"content_type\":\"\",\"headers\":{}}");
}

TEST(ApiResponseEncoding, AgreesWithTheJsonValueForEveryByteAndHeaderMix) {
    std::string every_byte;
    // Every byte value from 0 to 255 appears once, so the byte array covers the whole range.
    for (int b = 0; b < 256; ++b) {
        every_byte.push_back(static_cast<char>(b));
    }
    const ApiResponse cases[] = {
        {200, every_byte, "application/json; charset=\"utf-8\"", {}, {}, {}},
        {503, "x", "text/plain;\tq=\\", {}, "7", {}},
        {429, "", "", "Wed, 21 Oct 2015 07:28:00 GMT", {}, {}},
        {100, std::string(1, '\0'), "", {}, {}, {}},
        // An answer from the offline store carries the shell's own headers after the service's.
        {200,
         "{}",
         "application/json",
         "1",
         {},
         {{"x-tarvine-offline", "kept"}, {"x-tarvine-kept-at", "2026-12-14T06:00:00Z"}}},
    };
    for (const ApiResponse& response : cases) {
        const Json expected = api_response_to_json(response);
        EXPECT_EQ(Json::parse(encode_api_response(response)), expected) << expected.dump();
        // The body array has one element per byte.
        EXPECT_EQ(expected.at("body").size(), response.body.size());
    }
}

TEST(ApiResponseEncoding, ReusesAHandedBackBufferWithoutLeftoversOfItsLastRecord) {
    const ApiResponse large{200, std::string(300 * 1000, '\xff'), "image/png", {}, {}, {}};
    const ApiResponse smaller{201, std::string(200 * 1000, '\x07'), "text/plain", "5", {}, {}};

    ApiRecordEncoder first;
    first.start(large.status, large.body.size());
    first.append_body(large.body);
    // finish returns the text; its storage address is kept to check reuse.
    std::vector<std::uint8_t> used = first.finish(large);
    const std::uint8_t* const buffer = used.data();
    recycle_record_text(std::move(used));

    ApiRecordEncoder second;
    second.start(smaller.status, smaller.body.size());
    // Splitting the body at 12345 checks that appended pieces join without loss.
    second.append_body(smaller.body.substr(0, 12345));
    second.append_body(smaller.body.substr(12345));
    const std::vector<std::uint8_t> text = second.finish(smaller);
    // The recycled buffer held a larger record, so an exact match with encode_api_response shows
    // none of its old tail survives.
    EXPECT_EQ(text.data(), buffer);  // the handed-back buffer, not a fresh one
    EXPECT_EQ(std::string(text.begin(), text.end()), encode_api_response(smaller));
}

// A body whose length was not announced (or was announced too short) arrives in pieces larger
// than the room made for it, into a fresh buffer and into a kept one holding a longer text.
TEST(ApiResponseEncoding, GrowsPastTheAnnouncedLengthPieceByPiece) {
    std::string body;
    for (int i = 0; i < 400 * 1000; ++i) {
        body.push_back(static_cast<char>(i * 7));
    }
    const ApiResponse response{200, body, "application/octet-stream", {}, {}, {}};
    const ApiResponse longer{200, std::string(600 * 1000, '\xff'), "", {}, {}, {}};
    // A buffer holding a 600000-byte text is handed back, so the encoder may write the shorter
    // record into it and must not leave the rest behind.
    recycle_record_text(api_response_pre_encoded(longer).get_binary());
    for (const std::size_t announced : {std::size_t{0}, std::size_t{1000}, body.size()}) {
        ApiRecordEncoder encoder;
        encoder.start(response.status, announced);
        // Pieces of 70000 bytes give five full pieces and a last one of 50000, each larger than a
        // zero or 1000-byte announcement.
        for (std::size_t at = 0; at < body.size(); at += 70000) {
            encoder.append_body(std::string_view(body).substr(at, 70000));
        }
        const std::vector<std::uint8_t> text = encoder.finish(response);
        EXPECT_EQ(std::string(text.begin(), text.end()), encode_api_response(response))
            << "announced " << announced;
    }
}

TEST(ApiResponseEncoding, PreEncodedValuesCarryTheTextAndNothingElseIsMistakenForOne) {
    const ApiResponse response{200, "ab", "text/plain", {}, "1", {}};
    const Json wrapped = api_response_pre_encoded(response);
    // Only the binary value made by api_response_pre_encoded yields text.
    EXPECT_EQ(pre_encoded_json_text(wrapped), encode_api_response(response));
    // A regular record, a string holding JSON text, a binary with no subtype and a binary with a
    // different subtype must each give nothing.
    const Json others[] = {
        api_response_to_json(response),
        Json("{\"status\":200}"),
        Json::binary({'{', '}'}),
        Json::binary({'{', '}'}, kPreEncodedJsonSubtype + 1),
    };
    for (const Json& other : others) {
        EXPECT_EQ(pre_encoded_json_text(other), std::nullopt) << other.dump();
    }
}

}  // namespace
}  // namespace tarvine
