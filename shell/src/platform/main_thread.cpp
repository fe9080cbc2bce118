/*
 * Runs a task on the GLib main loop from any thread. The task is boxed on the heap, queued as a
 * one-shot idle source at default priority, and freed by the source's destroy notify.
 */
#include "tarvine/platform/main_thread.hpp"

#include <exception>

#include <glib.h>

#include "tarvine/util/diagnostics.hpp"

namespace tarvine {

void post_to_main(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // No exception may unwind through GLib's C frames.
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (const std::exception& error) {
                log_error(LogModule::platform,
                          std::string("main thread task failed: ") + error.what());
            }
            // Removing the source after its single run triggers the destroy notify, which deletes
            // the box.
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarvine
