#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvine/command_table/command_table.hpp"
#include "tarvine/alerts/notification.hpp"
#include "tarvine/util/result.hpp"

namespace tarvine {

// The native side of the page's notification facilities: the permission query, the permission
// request and showing a notification the page creates. These are not commands of the command
// table; the page bridge calls `handle` for the page's Notification replacement.
//
// A Linux desktop has no per-application notification permission, so permission is always
// granted.
class PageNotifications {
  public:
    explicit PageNotifications(NotifyFn notify);

    // Operations and their JSON:
    //   "is_permission_granted"  {}                        -> true
    //   "request_permission"     {}                        -> "granted"
    //   "notify"                 {title: string, body?: string}  -> null
    // An unknown operation or a "notify" without a string title (or with a body that is not a
    // string) is refused with an error text; nothing is shown then.
    Result<nlohmann::json> handle(std::string_view operation, const nlohmann::json& args) const;

  private:
    NotifyFn m_notify;
};

// The same facilities as entries for the web-view layer's own table (beside "shell.open_url" and
// its kin), named with that layer's prefix so they never collide with a program command:
//   "shell.notification_permission"          -> true
//   "shell.request_notification_permission"  -> "granted"
//   "shell.notify" {title: string, body?: string}  -> null
// Showing runs off the main thread, since the first notification connects to the session bus.
// `page` must outlive the table.
std::vector<Command> page_notification_facilities(const PageNotifications& page);

}  // namespace tarvine
