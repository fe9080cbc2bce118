// The page's view of the shell, injected into the top document before its own scripts run.
// window.__TARVINE_INTERNALS__ is the low-level bridge, window.__TARVINE__ the API the pages use:
//   invoke(command, args) -> Promise      one JSON object of named arguments
//   event.listen(name, handler) -> Promise<unlisten>; handler receives {event, payload}
//   app.getVersion(), os.*(), opener.openUrl(url), deepLink.getCurrent(), deepLink.onOpenUrl(h)
//   notification.isPermissionGranted(), .requestPermission(), .sendNotification({title, body})
//   updater.check(), updater.downloadAndInstall(), windowState.save(), windowState.restore()
// window.Notification is replaced by one that shows desktop notifications through the shell: the
// web view's own has no notification service behind it here.
(function () {
  'use strict';
  if (window.__TARVINE_INTERNALS__) {
    return;
  }
  var os = __TARVINE_OS_INFO__;
  // The shell's notification permission when the document started: "granted" or "denied".
  var notificationPermission = __TARVINE_NOTIFICATION_PERMISSION__;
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

  function requestNotificationPermission() {
    return invoke('shell.request_notification_permission').then(function (answer) {
      notificationPermission = answer === 'granted' ? 'granted' : 'denied';
      return notificationPermission;
    });
  }

  function sendNotification(options) {
    var body = options && options.body !== undefined ? String(options.body) : '';
    return invoke('shell.notify', { title: String(options && options.title), body: body });
  }

  // The page's Notification: new Notification(title, {body}) shows one when permission is
  // granted; permission and requestPermission() answer from the shell's permission state.
  function ShellNotification(title, options) {
    if (!(this instanceof ShellNotification)) {
      throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    }
    if (arguments.length === 0) {
      throw new TypeError("Failed to construct 'Notification': 1 argument required.");
    }
    var settings = options || {};
    this.title = String(title);
    this.body = settings.body === undefined ? '' : String(settings.body);
    this.onclick = this.onshow = this.onerror = this.onclose = null;
    if (notificationPermission === 'granted') {
      sendNotification({ title: this.title, body: this.body }).catch(function (error) {
        console.error(error);
      });
    }
  }
  ShellNotification.prototype.close = function () {};
  ShellNotification.prototype.addEventListener = function () {};
  ShellNotification.prototype.removeEventListener = function () {};
  Object.defineProperty(ShellNotification, 'permission', {
    enumerable: true,
    get: function () {
      return notificationPermission;
    },
  });
  ShellNotification.requestPermission = function (callback) {
    return requestNotificationPermission().then(function (permission) {
      if (typeof callback === 'function') {
        callback(permission);
      }
      return permission;
    });
  };
  Object.defineProperty(window, 'Notification', {
    value: ShellNotification,
    writable: true,
    configurable: true,
  });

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
    notification: Object.freeze({
      isPermissionGranted: function () {
        return invoke('shell.notification_permission');
      },
      requestPermission: requestNotificationPermission,
      sendNotification: sendNotification,
    }),
    updater: Object.freeze({
      check: function () {
        return invoke('shell.update_check');
      },
      downloadAndInstall: function () {
        return invoke('shell.update_install');
      },
    }),
    windowState: Object.freeze({
      save: function () {
        return invoke('shell.save_window_state');
      },
      restore: function () {
        return invoke('shell.restore_window_state');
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
