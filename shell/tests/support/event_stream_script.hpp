#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "support/test_server.hpp"

namespace tarvine::test {

// How the alert stream's server answers one request.
struct SseReply {
    enum class End {
        Close,  // the body, then the server closes: a stream that ended normally
        Hold,   // the body, then the connection stays open until the client leaves
        Break,  // announces more bytes than it sends, then closes: a failed read
    };
    unsigned status = 200;
    std::string body;
    End end = End::Close;
    std::string location = {};  // sent as Location when not empty
};

// The alert stream's path on a test server.
inline constexpr const char* kEventStreamPath = "/notifications";

// One event in the stream's wire form.
inline std::string sse_event(const std::string& name, const std::string& data) {
    return "event: " + name + "\ndata: " + data + "\n\n";
}

// The answer on the wire: a successful one is an event stream that ends when the connection does.
inline CannedAnswer as_answer(const SseReply& reply) {
    CannedAnswer answer{reply.status, {}, reply.body};
    const bool streams = reply.status >= 200 && reply.status <= 299;
    if (streams) {
        answer.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        answer.framing = Framing::UntilClose;
    }
    if (!reply.location.empty()) {
        answer.headers.emplace_back("Location", reply.location);
    }
    if (reply.end == SseReply::End::Break) {
        answer.headers.emplace_back("Content-Length", std::to_string(reply.body.size() + 64));
        answer.framing = Framing::Length;
    } else if (!streams) {
        answer.headers.emplace_back("Content-Length", std::to_string(reply.body.size()));
    }
    if (reply.end == SseReply::End::Hold) {
        answer.stall = Stall::AfterHead;
    }
    return answer;
}

// Answers every request from `script`, by the request's number.
inline AnswerFor event_stream(std::function<SseReply(std::size_t index)> script) {
    return [script = std::move(script)](const SeenRequest& request) {
        return as_answer(script(request.index));
    };
}

}  // namespace tarvine::test
