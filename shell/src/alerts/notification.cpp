/*
 * Turns a push_notification payload into one desktop notification, quietly skipping any payload
 * without a string title and body.
 */
#include "tarvine/alerts/notification.hpp"

namespace tarvine {

void show_push_notification(const nlohmann::json& payload, const NotifyFn& notify) {
    // An empty NotifyFn or a non-object payload shows nothing and reports nothing.
    if (!notify || !payload.is_object()) {
        return;
    }
    const auto title = payload.find("title");
    const auto body = payload.find("body");
    if (title == payload.end() || !title->is_string() || body == payload.end() ||
        !body->is_string()) {
        return;
    }
    notify(title->get_ref<const std::string&>(), body->get_ref<const std::string&>());
}

}  // namespace tarvine
