#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/app/page_dispatch.hpp"
#include "tarvine/util/event_sink.hpp"

namespace tarvine {

// The page bridge on the web-view side. Two scripts are injected at document start into the top
// frame of pages from the capability's origins: the page's API in the page's own world, and a
// relay in a script world of our own that alone holds the message channel to native code. Calls
// come in through that channel and are answered through its reply; events go out by evaluating a
// call in the same world.
enum class NotificationPermission { Granted, Denied };

class PageBridge final : public EventSink {
  public:
    using CallHandler = std::function<void(const CallSource& source, std::string_view command,
                                           const Json& args, Reply reply)>;

    // `os_description` is the JSON the page reads from its OS object, `notifications` the
    // notification permission its Notification object starts with; `capability` decides where
    // the scripts are injected and which pages receive events.
    PageBridge(const Json& os_description, NotificationPermission notifications,
               Capability capability, CallHandler on_call);
    ~PageBridge() override;
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // The content manager the web view must be created with.
    WebKitUserContentManager* content_manager() const { return m_manager; }

    // The web view whose page the bridge serves; set once, after the view is created.
    void attach(WebKitWebView* view) { m_view = view; }

    // Delivers an event to the page's listeners. Callable from any thread; delivered on the
    // main thread, and only to a page of an allowed origin (a link may carry a sign-in token).
    void emit(std::string_view event, const nlohmann::json& payload) override;

  private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    void deliver(const std::string& event, const std::string& payload_json);

    Capability m_capability;
    CallHandler m_on_call;
    WebKitUserContentManager* m_manager = nullptr;
    WebKitWebView* m_view = nullptr;
};

}  // namespace tarvine
