// Runs in the bridge's own script world of the top document only. Page scripts cannot see this
// world's objects, so the message channel to native code below is reachable from nowhere else:
// not from the page's own world, and not from any frame, whatever its origin. The page's world
// talks to this one through events on its own document, which a cross-origin frame cannot reach.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.tarvine;
  if (!channel || window.top !== window) {
    return;
  }
  var doc = document;
  var CustomEventCtor = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;

  function send(type, message) {
    doc.dispatchEvent(new CustomEventCtor(type, { detail: stringify(message) }));
  }

  doc.addEventListener('tarvine:bridge-call', function (event) {
    var call;
    try {
      call = parse(event.detail);
    } catch (e) {
      return;
    }
    if (!call || typeof call.id !== 'number' || typeof call.cmd !== 'string') {
      return;
    }
    var message = stringify({
      cmd: call.cmd,
      args: call.args === undefined ? {} : call.args,
      address: location.href,
    });
    channel.postMessage(message).then(
      function (answer) {
        send('tarvine:bridge-reply', { id: call.id, answer: parse(answer) });
      },
      function (error) {
        send('tarvine:bridge-reply', {
          id: call.id,
          answer: { error: String((error && error.message) || error) },
        });
      }
    );
  });

  // Native code delivers events by calling this in this world.
  globalThis.__tarvineDeliverEvent = function (name, payloadJson) {
    send('tarvine:bridge-event', { event: name, payload: parse(payloadJson) });
  };
})();
