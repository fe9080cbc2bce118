// The seek relay script in JavaScriptCore, against a stand-in for the web view's media session
// that checks arguments as the real one does and keeps the handler of each action, so the test
// can dispatch actions the way the web view's MPRIS player does.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "tarvine/platform/media_seek_relay.hpp"

namespace tarvine {
namespace {

constexpr const char* kWebViewSession = R"js(
var webView = {};  // action -> the handler the web view holds
var calls = [];    // what reached the page's handlers
var kActions = ['play', 'pause', 'stop', 'seekto', 'seekforward', 'seekbackward', 'nexttrack',
                'previoustrack'];
globalThis.MediaSession = function MediaSession() {};
MediaSession.prototype.setActionHandler = function (action, handler) {
  if (kActions.indexOf(action) < 0) {
    throw new TypeError('not a MediaSessionAction: ' + action);
  }
  if (handler !== null && typeof handler !== 'function') {
    throw new TypeError('not a handler');
  }
  webView[action] = handler;
};
globalThis.navigator = { mediaSession: new MediaSession() };
function page(action, label) {
  navigator.mediaSession.setActionHandler(action, function (details) {
    calls.push(label + ' ' + JSON.stringify(details));
  });
}
// The web view's MPRIS Seek: the offset in whole seconds as the seekto action's time.
function mprisSeek(seconds) {
  if (webView.seekto) {
    webView.seekto({ action: 'seekto', seekTime: seconds, fastSeek: false });
  }
}
)js";

class SeekRelay : public ::testing::Test {
  protected:
    void SetUp() override { start_document(); }

    // A fresh document: the web view's session, then the relay as injected at document start.
    void start_document() {
        m_context.reset(jsc_context_new());
        ASSERT_FALSE(run(kWebViewSession).starts_with("throws: "));
        ASSERT_EQ(run(std::string(kMediaSeekRelayScript)), "undefined");
    }

    // Evaluates `code` and answers its value as text, or "throws: <message>".
    std::string run(const std::string& code) {
        auto value = std::unique_ptr<JSCValue, decltype(&g_object_unref)>(
            jsc_context_evaluate(m_context.get(), code.c_str(), -1), g_object_unref);
        if (JSCException* exception = jsc_context_get_exception(m_context.get())) {
            std::string message = std::string("throws: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(m_context.get());
            return message;
        }
        char* text = jsc_value_to_string(value.get());
        std::string result = text;
        g_free(text);
        return result;
    }

    std::unique_ptr<JSCContext, decltype(&g_object_unref)> m_context{jsc_context_new(),
                                                                     g_object_unref};
};

struct SeekCase {
    const char* name;
    const char* page;      // the handlers the page sets
    const char* desktop;   // what the desktop sends
    const char* expected;  // JSON of the calls that reached the page
};

TEST_F(SeekRelay, TurnsTheWebViewsSeekToIntoTheRelativeSeekItIs) {
    const SeekCase cases[] = {
        {"forward",
         "page('seekto', 'to'); page('seekforward', 'fwd'); page('seekbackward', 'back');",
         "mprisSeek(5)", R"(["fwd {\"action\":\"seekforward\",\"seekOffset\":5}"])"},
        {"backward",
         "page('seekto', 'to'); page('seekforward', 'fwd'); page('seekbackward', 'back');",
         "mprisSeek(-30)", R"(["back {\"action\":\"seekbackward\",\"seekOffset\":30}"])"},
        {"an offset under a second arrives as 0 and moves nothing",
         "page('seekforward', 'fwd'); page('seekbackward', 'back');", "mprisSeek(0)", "[]"},
        {"a page that seeks only to positions is not moved to the offset", "page('seekto', 'to');",
         "mprisSeek(5)", "[]"},
        {"backward set before forward", "page('seekbackward', 'back'); page('seekforward', 'fwd');",
         "mprisSeek(2); mprisSeek(-1)",
         R"(["fwd {\"action\":\"seekforward\",\"seekOffset\":2}","back {\"action\":\"seekbackward\",\"seekOffset\":1}"])"},
        {"a handler the page replaced", "page('seekforward', 'old'); page('seekforward', 'new');",
         "mprisSeek(3)", R"(["new {\"action\":\"seekforward\",\"seekOffset\":3}"])"},
        {"a handler the page removed",
         "page('seekforward', 'fwd'); page('seekbackward', 'back');"
         "navigator.mediaSession.setActionHandler('seekforward', null);",
         "mprisSeek(3); mprisSeek(-3)",
         R"(["back {\"action\":\"seekbackward\",\"seekOffset\":3}"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_document();
        run(c.page);
        run(c.desktop);
        EXPECT_EQ(run("JSON.stringify(calls)"), c.expected);
    }
}

TEST_F(SeekRelay, TheWebViewHoldsTheRelayOnlyWhileThePageSeeks) {
    EXPECT_EQ(run("String(webView.seekto)"), "undefined");
    run("page('seekto', 'to')");
    EXPECT_EQ(run("typeof webView.seekto"), "function");
    EXPECT_EQ(run("webView.seekto({action: 'seekto', seekTime: 4}); JSON.stringify(calls)"), "[]")
        << "the page's own seekto handler is never the web view's";
    run("page('seekforward', 'fwd'); navigator.mediaSession.setActionHandler('seekto', null)");
    EXPECT_EQ(run("typeof webView.seekto"), "function");
    run("navigator.mediaSession.setActionHandler('seekforward', null)");
    EXPECT_EQ(run("String(webView.seekto)"), "null");
}

TEST_F(SeekRelay, LeavesOtherActionsAndTheWebViewsChecksAlone) {
    run("page('pause', 'pause'); webView.pause({action: 'pause'})");
    EXPECT_EQ(run("JSON.stringify(calls)"), R"(["pause {\"action\":\"pause\"}"])");
    EXPECT_EQ(run("navigator.mediaSession.setActionHandler('launch', null)"),
              "throws: not a MediaSessionAction: launch");
    EXPECT_EQ(run("navigator.mediaSession.setActionHandler('seekforward', 7)"),
              "throws: not a handler");
    EXPECT_EQ(run("String(webView.seekto)"), "undefined")
        << "a refused handler does not start the relay";
}

TEST(SeekRelayWithoutSession, DoesNothingWhereThereIsNoMediaSession) {
    auto context =
        std::unique_ptr<JSCContext, decltype(&g_object_unref)>(jsc_context_new(), g_object_unref);
    const std::string script(kMediaSeekRelayScript);
    g_object_unref(jsc_context_evaluate(context.get(), script.c_str(), -1));
    EXPECT_EQ(jsc_context_get_exception(context.get()), nullptr);
}

}  // namespace
}  // namespace tarvine
