#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvine {

// "Emit an event to the page": how code below the platform layer reaches the page's listeners
// ("network-status", "deep-link://new-url"). The platform layer implements it; emit may be called
// from any thread and delivers on the main thread. Tests record the events instead.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace tarvine
