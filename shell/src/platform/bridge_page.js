// The page's view of the shell, injected into the top document before its own scripts run.
// window.__TARVINE_INTERNALS__ is the low-level bridge, window.__TARVINE__ the API the pages use:
//   invoke(command, args) -> Promise      one JSON object of named arguments
//   event.listen(name, handler) -> Promise<unlisten>; handler receives {event, payload}
//   app.getVersion(), os.*(), opener.openUrl(url), deepLink.getCurrent(), deepLink.onOpenUrl(h)
(function () {
  'use strict';
  if (window.__TARVINE_INTERNALS__) {
    return;
  }
  var os = __TARVINE_OS_INFO__;
  var pending = new Map();
  var listeners = new Map();
  var nextCall = 1;
  var nextListener = 1;

  document.addEventListener('tarvine:bridge-reply', function (event) {
    var message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    var call = pending.get(message.id);
    if (!call) {
      return;
    }
    pending.delete(message.id);
    var answer = message.answer || {};
    if (Object.prototype.hasOwnProperty.call(answer, 'ok')) {
      call.resolve(answer.ok);
    } else {
      call.reject(answer.error === undefined ? 'bridge: no answer' : answer.error);
    }
  });

  document.addEventListener('tarvine:bridge-event', function (event) {
    var message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    listeners.forEach(function (entry) {
      if (entry.event !== message.event) {
        return;
      }
      try {
        entry.handler({ event: message.event, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    });
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var detail;
      try {
        detail = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        pending.delete(id);
        reject(String(error));
        return;
      }
      document.dispatchEvent(new CustomEvent('tarvine:bridge-call', { detail: detail }));
    });
  }

  function unlisten(id) {
    listeners.delete(id);
  }

  function listen(event, handler) {
    var id = nextListener++;
    listeners.set(id, { event: String(event), handler: handler });
    return Promise.resolve(function () {
      unlisten(id);
    });
  }

  var internals = Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, os: os });
  var api = Object.freeze({
    invoke: invoke,
    event: Object.freeze({ listen: listen, unlisten: unlisten }),
    app: Object.freeze({
      getVersion: function () {
        return invoke('shell.app_version');
      },
    }),
    os: Object.freeze({
      platform: function () { return os.platform; },
      type: function () { return os.type; },
      family: function () { return os.family; },
      arch: function () { return os.arch; },
      version: function () { return os.version; },
      eol: function () { return os.eol; },
      exeExtension: function () { return os.exe_extension; },
    }),
    opener: Object.freeze({
      openUrl: function (url) {
        return invoke('shell.open_url', { url: url });
      },
    }),
    deepLink: Object.freeze({
      getCurrent: function () {
        return invoke('shell.current_links');
      },
      onOpenUrl: function (handler) {
        return listen('deep-link://new-url', function (event) {
          handler(event.payload);
        });
      },
    }),
  });
  Object.defineProperty(window, '__TARVINE_INTERNALS__', { value: internals });
  Object.defineProperty(window, '__TARVINE__', { value: api });
})();
