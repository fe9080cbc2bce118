#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "sse/notification.hpp"
#include "util/result.hpp"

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

}  // namespace tarvine
