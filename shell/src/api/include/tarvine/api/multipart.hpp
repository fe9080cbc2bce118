#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/api/api_types.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// Standard base64 (RFC 4648 alphabet with "+" and "/"), "=" padding required, canonical (unused
// bits zero), nothing else allowed — not even whitespace. The error describes the first fault.
Result<std::string> decode_base64_strict(std::string_view text);

// Checks a media type: a type and a subtype joined by "/" (both HTTP tokens), then optional
// "; name=value" parameters whose value is a token or a quoted string, with no control character
// anywhere (a quoted string could otherwise carry a line break). The error describes the
// fault.
std::optional<std::string> media_type_problem(std::string_view text);

struct MultipartForm {
    std::string boundary;
    std::string body;

    std::string content_type() const { return "multipart/form-data; boundary=" + boundary; }
};

// Four groups of 16 lower-case hexadecimal digits joined by "-", from the system's random source.
std::string random_boundary();

// Builds a multipart/form-data body (RFC 7578) from the parts in order. A part whose data_b64 does
// not decode fails with "b64 decode: …", a part whose content_type is not a media type with
// "mime: …". The boundary is drawn again while it occurs in any part's content.
Result<MultipartForm> build_multipart_form(
    const std::vector<MultipartPart>& parts,
    const std::function<std::string()>& make_boundary = random_boundary);

}  // namespace tarvine
