/*
 * Answers the page's notification operations natively and wraps them as entries for the web-view
 * table. The permission answers are fixed, and only notify reaches the desktop, through the stored
 * NotifyFn.
 */
#include "tarvine/alerts/page_notifications.hpp"

#include <string>
#include <utility>

namespace tarvine {

PageNotifications::PageNotifications(NotifyFn notify) : m_notify(std::move(notify)) {}

Result<nlohmann::json> PageNotifications::handle(std::string_view operation,
                                                 const nlohmann::json& args) const {
    if (operation == "is_permission_granted") {
        return nlohmann::json(true);
    }
    if (operation == "request_permission") {
        return nlohmann::json("granted");
    }
    if (operation == "notify") {
        // find is called only on an object; for anything else title becomes end(), so the check
        // below refuses it.
        const auto title = args.is_object() ? args.find("title") : args.end();
        if (!args.is_object() || title == args.end() || !title->is_string()) {
            return Error{"notify: title must be a string"};
        }
        std::string body;
        // A missing or null body counts as absent and goes out empty, so {title:"Hi"} shows "Hi"
        // with an empty body.
        if (const auto it = args.find("body"); it != args.end() && !it->is_null()) {
            if (!it->is_string()) {
                return Error{"notify: body must be a string"};
            }
            body = it->get<std::string>();
        }
        // With an empty NotifyFn the call still succeeds with null, showing nothing.
        if (m_notify) {
            m_notify(title->get<std::string>(), body);
        }
        return nlohmann::json(nullptr);
    }
    return Error{"notification: unknown operation " + std::string(operation)};
}

std::vector<Command> page_notification_facilities(const PageNotifications& page) {
    // The lambdas hold this raw pointer, which is why page must outlive the table.
    const PageNotifications* p = &page;
    return {
        {"shell.notification_permission",
         {},
         RunsOn::MainThread,
         [p](const Json&) { return p->handle("is_permission_granted", Json::object()); }},
        {"shell.request_notification_permission",
         {},
         RunsOn::MainThread,
         [p](const Json&) { return p->handle("request_permission", Json::object()); }},
        {"shell.notify",
         {{"title", ArgType::String}, {"body", ArgType::OptionalString}},
         RunsOn::Runtime,
         [p](const Json& args) { return p->handle("notify", args); }},
    };
}

}  // namespace tarvine
