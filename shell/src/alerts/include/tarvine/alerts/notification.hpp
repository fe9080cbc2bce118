#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvine {

// Shows one desktop notification with exactly this title and body. Implementations never fail
// towards their caller and do not wait for the desktop to answer.
using NotifyFn = std::function<void(const std::string& title, const std::string& body)>;

// The desktop notification for a "push_notification" payload: shown only when the payload is an
// object whose "title" and "body" are both strings; any other member is ignored. The texts are
// passed on unchanged, empty ones included.
void show_push_notification(const nlohmann::json& payload, const NotifyFn& notify);

}  // namespace tarvine
