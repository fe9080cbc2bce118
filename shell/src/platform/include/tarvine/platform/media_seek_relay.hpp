#pragma once

#include <string_view>

namespace tarvine {

// Injected at document start into the top frame. The web view's MPRIS player answers Seek, which
// moves the position by an offset, with the page's "seekto" action and the offset (in whole
// seconds) as its seekTime; SetPosition, the MPRIS call for a position, it does not offer. So
// every "seekto" in this web view is a relative seek. The script keeps the page's own "seekto"
// handler away from the web view and hands the offset to the page's "seekforward" or
// "seekbackward" handler instead. A page with neither gets no seek at all rather than a wrong one.
// The wrapper goes on MediaSession's prototype: the web view may drop and remake the wrapper object
// of navigator.mediaSession, and a property set on it would go with it.
inline constexpr std::string_view kMediaSeekRelayScript = R"js((function () {
  'use strict';
  var proto = typeof MediaSession === 'function' ? MediaSession.prototype : null;
  if (!proto || typeof proto.setActionHandler !== 'function') {
    return;
  }
  var setActionHandler = proto.setActionHandler;
  // A document has one media session, so one set of the page's seek handlers.
  var seekHandlers = { seekto: null, seekforward: null, seekbackward: null };

  function seekBy(details) {
    var offset = Number(details && details.seekTime);
    if (!isFinite(offset) || offset === 0) {
      return;
    }
    var action = offset > 0 ? 'seekforward' : 'seekbackward';
    var handler = seekHandlers[action];
    if (handler) {
      handler.call(this, { action: action, seekOffset: Math.abs(offset) });
    }
  }

  Object.defineProperty(proto, 'setActionHandler', {
    configurable: true,
    enumerable: true,
    writable: true,
    value: function (action, handler) {
      // The web view checks the arguments and keeps the page's handler for every action...
      setActionHandler.call(this, action, handler);
      var name = String(action);
      if (!Object.prototype.hasOwnProperty.call(seekHandlers, name)) {
        return;
      }
      seekHandlers[name] = handler || null;
      // ...except "seekto", which goes to the relay while the page handles any seek at all.
      var seeks = seekHandlers.seekto || seekHandlers.seekforward || seekHandlers.seekbackward;
      setActionHandler.call(this, 'seekto', seeks ? seekBy : null);
    },
  });
})();
)js";

}  // namespace tarvine
