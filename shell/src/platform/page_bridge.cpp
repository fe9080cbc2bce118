/*
 * Builds the bridge's content manager and carries calls and events across it. The constructor
 * injects the relay script into a private world, and the API script into the page world with the
 * OS facts and notification permission written into it. Both scripts are limited by URL patterns
 * derived from the capability, and a reply channel is registered in the relay's world. on_message
 * parses each incoming call, records where it came from, and hands it to the call handler with a
 * reply that may be answered later. emit queues an event to the main thread, where deliver runs it
 * in the relay world if the page shown is still served.
 */
#include "tarvine/platform/page_bridge.hpp"

#include <memory>

#include "tarvine/app/url_parts.hpp"
#include "tarvine/command_table/encoded_answer.hpp"
#include "embedded_resources.hpp"
#include "tarvine/platform/main_thread.hpp"

namespace tarvine {

namespace {

// The relay script, the reply channel and event delivery all use this world name. If they differ,
// calls and events never meet.
constexpr const char* kWorld = "tarvine-bridge";
constexpr const char* kChannel = "tarvine";

// WebKit matches user scripts by scheme and host only, so "http://localhost:*" becomes
// "http://localhost/*"; the dispatch checks the exact origin of every call afterwards.
std::vector<std::string> injection_sites(const Capability& capability) {
    std::vector<std::string> sites;
    for (const auto& origin : capability.origins) {
        // An origin that fails to parse or has no host gives no site, so its pages get no scripts.
        if (auto parts = parse_url(origin); parts && parts->host) {
            sites.push_back(parts->scheme + "://" + *parts->host);
        }
    }
    // Hosts allowed on any port yield only http sites.
    for (const auto& host : capability.http_hosts_any_port) {
        sites.push_back("http://" + host);
    }
    return sites;
}

// Every path of every site, except the relays' paths, whose documents are remote content.
std::pair<std::vector<std::string>, std::vector<std::string>> injection_patterns(
    const Capability& capability) {
    std::vector<std::string> allowed;
    std::vector<std::string> blocked;
    for (const auto& site : injection_sites(capability)) {
        allowed.push_back(site + "/*");
        // Each prefix P adds the pattern site + P + "*", which excludes every path under P from
        // both scripts.
        for (const std::string_view prefix : kRelayPathPrefixes) {
            blocked.push_back(site + std::string(prefix) + "*");
        }
    }
    return {allowed, blocked};
}

// WebKit takes pattern lists as null-terminated arrays of C strings. The pointers borrow from
// texts, so texts must outlive the list.
std::vector<const char*> null_terminated(const std::vector<std::string>& texts) {
    std::vector<const char*> list;
    for (const auto& text : texts) {
        list.push_back(text.c_str());
    }
    list.push_back(nullptr);
    return list;
}

}  // namespace

PageBridge::PageBridge(const Json& os_description, NotificationPermission notifications,
                       Capability capability, CallHandler on_call)
    : m_capability(std::move(capability)),
      m_on_call(std::move(on_call)),
      m_manager(webkit_user_content_manager_new()) {
    // allowed and blocked must stay alive through the script constructors below, because the
    // pointer lists borrow their strings.
    const auto [allowed, blocked] = injection_patterns(m_capability);
    auto allow_list = null_terminated(allowed);
    auto block_list = null_terminated(blocked);

    std::string page_script(resources::bridge_page_script());
    const std::pair<std::string_view, std::string> facts[] = {
        {"__TARVINE_OS_INFO__", os_description.dump()},
        {"__TARVINE_NOTIFICATION_PERMISSION__",
         notifications == NotificationPermission::Granted ? "\"granted\"" : "\"denied\""},
    };
    // Only the first occurrence of each marker is replaced, and a missing marker leaves the script
    // unchanged. The OS JSON goes in as a raw literal; the permission goes in as a quoted string.
    for (const auto& [marker, value] : facts) {
        if (const auto at = page_script.find(marker); at != std::string::npos) {
            page_script.replace(at, marker.size(), value);
        }
    }

    // The relay lives in kWorld, where the page's own scripts cannot reach the channel it holds.
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        std::string(resources::bridge_isolated_script()).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
        allow_list.data(), block_list.data());
    WebKitUserScript* api = webkit_user_script_new(
        page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), block_list.data());
    webkit_user_content_manager_add_script(m_manager, relay);
    webkit_user_content_manager_add_script(m_manager, api);
    // The manager keeps its own references to both scripts, so they are released right after being
    // added.
    webkit_user_script_unref(relay);
    webkit_user_script_unref(api);

    // Connect before registering so that no message can arrive unheard.
    g_signal_connect(m_manager, "script-message-with-reply-received::tarvine",
                     G_CALLBACK(&PageBridge::on_message), this);
    // Registering for kWorld creates the "tarvine" message handler only in the relay's world.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_manager, kChannel,
                                                                           kWorld);
}

// Disconnecting first means no later signal can reach a destroyed bridge.
PageBridge::~PageBridge() {
    g_signal_handlers_disconnect_by_data(m_manager, this);
    g_object_unref(m_manager);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<PageBridge*>(self_ptr);
    // The reply and the context it answers in stay alive until the call is answered, which for
    // commands on the runtime is later.
    auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                          webkit_script_message_reply_unref);
    auto context = std::shared_ptr<JSCContext>(
        static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))), g_object_unref);
    // The result is turned into text by answer_text and returned to the page as a JavaScript
    // string. The shared pointers keep the reply and context alive until this runs.
    const Reply answer = [held, context](Result<Json> result) {
        const std::string text = answer_text(result);
        JSCValue* js = jsc_value_new_string(context.get(), text.c_str());
        webkit_script_message_reply_return_value(held.get(), js);
        g_object_unref(js);
    };

    Json message;
    // A message that is not a string, or text that fails to parse, leaves message non-object, so
    // the check below rejects it.
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        g_free(text);
    }
    // For example, {"cmd":"x"} passes, while {"cmd":1}, an array or unparsable text is answered
    // with an error.
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer(Error{"bridge: malformed call"});
        return TRUE;
    }
    CallSource source;
    // Only the top document's bridge world holds the channel (the relay script is injected into
    // the top frame alone, and no page script can reach another world's objects), so a message
    // here always comes from a top document; its address is still checked against the one the
    // view shows now.
    source.frame = FrameKind::Top;
    // The address is only what the page claims; page_address below is read from the view so the
    // two can be compared.
    if (const auto address = message.find("address");
        address != message.end() && address->is_string()) {
        source.claimed_address = address->get<std::string>();
    }
    const char* uri = self->m_view != nullptr ? webkit_web_view_get_uri(self->m_view) : nullptr;
    source.page_address = uri != nullptr ? uri : "";
    // Missing args become an empty object; args that are present pass on with whatever JSON type
    // they have.
    const Json args = message.contains("args") ? message["args"] : Json::object();
    // A throwing handler still gets the call answered, and no exception unwinds through WebKit's C
    // frames.
    try {
        self->m_on_call(source, message["cmd"].get<std::string>(), args, answer);
    } catch (const std::exception& error) {
        answer(Error{std::string("bridge: ") + error.what()});
    }
    // TRUE tells WebKit this handler has taken the reply.
    return TRUE;
}

void PageBridge::emit(std::string_view event, const nlohmann::json& payload) {
    // Event and payload are copied into the task, so the caller's values may go away; invalid
    // UTF-8 in the payload is replaced instead of throwing. The bridge must outlive every posted
    // task, since it is captured as this.
    post_to_main([this, event = std::string(event),
                  payload = payload.dump(-1, ' ', false, Json::error_handler_t::replace)] {
        deliver(event, payload);
    });
}

void PageBridge::deliver(const std::string& event, const std::string& payload_json) {
    // Events emitted before attach are dropped.
    if (m_view == nullptr) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(m_view);
    // The origin is checked at delivery, so a page that navigated away after emit does not receive
    // the event.
    if (!bridge_serves(m_capability, uri != nullptr ? uri : "")) {
        return;
    }
    // Both arguments are JSON string literals, so the payload arrives as text. For example, event
    // "x" with payload {"a":1} calls __tarvineDeliverEvent("x", "{\"a\":1}"). If that function is
    // missing, the script does nothing.
    const std::string script =
        "typeof globalThis.__tarvineDeliverEvent === 'function' && "
        "globalThis.__tarvineDeliverEvent(" +
        Json(event).dump() + ", " + Json(payload_json).dump() + ");";
    // The script runs in kWorld beside the relay. No callback is given, so the result and any
    // error are dropped.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, kWorld, nullptr, nullptr,
                                        nullptr, nullptr);
}

}  // namespace tarvine
