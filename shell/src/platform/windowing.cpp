#include "tarvine/platform/windowing.hpp"

#include <gtk/gtk.h>

namespace tarvine {

namespace {

// The window draws with the processor (the web view's hardware-acceleration policy is "never"),
// yet GTK and WebKit would still each open the system's GL driver in this process at start: GTK
// to probe GLX, WebKit to choose a GPU render node for its DMA-BUF renderer. With Mesa that
// driver drags in libLLVM, about 20 MiB of private memory for nothing. Turning both off leaves
// the page painted through shared memory, which is what the policy asks for anyway; naming the
// render node (only the DMA-BUF renderer reads it) spares WebKit the EGL probe that would find
// it. A value the user set for any of these is kept.
void draw_without_gl() {
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128", FALSE);
}

}  // namespace

bool init_windowing() {
    draw_without_gl();
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

}  // namespace tarvine
