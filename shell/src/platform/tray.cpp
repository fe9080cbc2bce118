/*
 * Puts the program's icon in the desktop panel through an application indicator library that is
 * loaded at run time, with a two-item menu whose choices go to a handler given at creation.
 * load_library opens the first library it finds and binds the six functions the tray needs into
 * one shared Tray::Library, once per process; later calls report the same pointer or the same
 * failure. create then writes the embedded icon as a PNG file, builds the GTK menu and hands both
 * to a new indicator. set_label and label change and read the text beside the icon through those
 * same bound functions.
 */
#include "tarvine/platform/tray.hpp"

#include <filesystem>

#include <dlfcn.h>

#include "embedded_resources.hpp"
#include "tarvine/util/atomic_file.hpp"

namespace tarvine {

namespace {

// The indicator library's C interface, as much of it as the tray uses. The enum values are the
// library's stable ABI.
constexpr int kCategoryApplicationStatus = 0;
// Passed to set_status in create right after the indicator is made, before its menu is attached.
constexpr int kStatusActive = 1;

}  // namespace

// Function pointers filled by dlsym in load_library. Every indicator call the tray makes goes
// through them, and the indicator itself is handled only as an untyped pointer.
struct Tray::Library {
    void* (*new_with_path)(const char* id, const char* icon, int category, const char* path);
    void (*set_status)(void* indicator, int status);
    void (*set_menu)(void* indicator, GtkMenu* menu);
    void (*set_label)(void* indicator, const char* label, const char* guide);
    const char* (*get_label)(void* indicator);
    void (*set_title)(void* indicator, const char* title);
};

namespace {

// Looks the symbol up in the opened library and casts it to the field's pointer type. A false
// result tells load_library that the symbol is absent.
template <class F>
bool bind(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

// Writes the window icon as a PNG into the user's runtime directory; the indicator protocol
// names icons by file.
Result<std::filesystem::path> write_icon() {
    // RGBA pixels, four bytes each, in a square kIconSize wide. That is why the row stride below
    // is kIconSize * 4, for example 128 bytes for a 32-pixel icon.
    const auto& pixels = resources::window_icon_rgba();
    // The pixbuf wraps the resource's bytes without copying them and has no destroy function, so
    // the resource data must outlive it. It is unreferenced as soon as the PNG is encoded.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, resources::kIconSize,
                                 resources::kIconSize, resources::kIconSize * 4, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // Encodes into memory. The buffer belongs to this function and is freed with g_free once it
    // has been written out.
    const bool saved =
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr) != FALSE;
    g_object_unref(pixbuf);
    if (!saved) {
        // Falls back to the text "png" when GDK gives no error object.
        std::string message = error != nullptr ? error->message : "png";
        g_clear_error(&error);
        return Error{"tray icon: " + message};
    }
    // Errors from create_directories are ignored. If the directory cannot be made, the atomic
    // write below fails and its message is returned instead.
    const std::filesystem::path dir =
        std::filesystem::path(g_get_user_runtime_dir()) / "io.tarvine.app";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const auto path = dir / "tarvine-tray.png";
    const std::string failed =
        write_file_atomically(path, std::string_view(buffer, size), FileMode::OwnerOnly);
    g_free(buffer);
    if (!failed.empty()) {
        return Error{"tray icon: " + failed};
    }
    // Returns the full path; create splits it into the directory and the bare name that the
    // indicator wants.
    return path;
}

}  // namespace

namespace {

// The statics make the lambda below run once per process, under C++'s thread-safe initialisation
// of function-local statics. Every later call returns either the same table or the same failure
// text without calling dlopen again.
Result<const Tray::Library*> load_library() {
    static Tray::Library library{};
    static std::string failure;
    static const bool loaded = [] {
        void* handle = nullptr;
        // Tries the Ayatana name first, then the older name; the first one that opens wins.
        for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
            // RTLD_NOW resolves all symbols at load, so a library with unresolved dependencies
            // fails here rather than at its first call. RTLD_LOCAL keeps its symbols out of the
            // global namespace.
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr) {
                break;
            }
        }
        if (handle == nullptr) {
            // After both attempts, dlerror describes the last one, the older library name.
            const char* why = dlerror();
            failure = std::string("tray: no application indicator library: ") +
                      (why != nullptr ? why : "not found");
            return false;
        }
        // The || chain stops at the first missing symbol. The table is still only handed out when
        // loaded is true, so a partly filled table is never returned.
        if (!bind(handle, "app_indicator_new_with_path", library.new_with_path) ||
            !bind(handle, "app_indicator_set_status", library.set_status) ||
            !bind(handle, "app_indicator_set_menu", library.set_menu) ||
            !bind(handle, "app_indicator_set_label", library.set_label) ||
            !bind(handle, "app_indicator_get_label", library.get_label) ||
            !bind(handle, "app_indicator_set_title", library.set_title)) {
            failure = "tray: the application indicator library lacks a needed function";
            return false;
        }
        return true;
    }();
    if (!loaded) {
        return Error{failure};
    }
    return &library;
}

}  // namespace

// The library and the icon come first, so either failure returns before any GTK object is made.
Result<std::unique_ptr<Tray>> Tray::create(MenuHandler on_menu) {
    auto library = load_library();
    TARVINE_TRY(library);
    auto icon = write_icon();
    TARVINE_TRY(icon);

    std::unique_ptr<Tray> tray(new Tray());
    tray->m_lib = library.value();
    tray->m_on_menu = std::move(on_menu);

    tray->m_menu = GTK_MENU(gtk_menu_new());
    // Takes over the menu's floating reference, so the unref in the destructor is the one that
    // releases it.
    g_object_ref_sink(tray->m_menu);
    // The ids are the strings the MenuHandler receives: "show" or "quit".
    for (const auto& [id, label] : {std::pair{"show", "Show Window"}, std::pair{"quit", "Quit"}}) {
        GtkWidget* item = gtk_menu_item_new_with_label(label);
        if (item == nullptr) {
            return Error{std::string("tray: cannot create the menu item ") + id};
        }
        // A copy of the id lives on the item and is freed with it; the activate callback reads it
        // back.
        g_object_set_data_full(G_OBJECT(item), "tarvine-id", g_strdup(id), g_free);
        // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK
        // can cast. The Tray pointer given as user data stays valid because the tray owns the menu
        // and unreferences it when destroyed.
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer self) {
                             const auto* chosen = static_cast<const char*>(
                                 g_object_get_data(G_OBJECT(activated), "tarvine-id"));
                             static_cast<Tray*>(self)->m_on_menu(chosen);
                         }),
                         tray.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->m_menu), item);
    }
    // Makes the items visible; the indicator shows the menu exactly as it is given.
    gtk_widget_show_all(GTK_WIDGET(tray->m_menu));

    // The indicator takes a directory to search and an icon name without its extension. For
    // example, <runtime dir>/io.tarvine.app/tarvine-tray.png becomes the directory <runtime
    // dir>/io.tarvine.app and the name tarvine-tray.
    const std::string dir = icon.value().parent_path().string();
    const std::string name = icon.value().stem().string();
    tray->m_indicator = tray->m_lib->new_with_path("io.tarvine.app", name.c_str(),
                                                   kCategoryApplicationStatus, dir.c_str());
    if (tray->m_indicator == nullptr) {
        return Error{"tray: cannot create the tray icon"};
    }
    tray->m_lib->set_status(tray->m_indicator, kStatusActive);
    tray->m_lib->set_menu(tray->m_indicator, tray->m_menu);
    return tray;
}

// Either pointer may be null when create returned early, because the unique_ptr then destroys a
// partly built tray.
Tray::~Tray() {
    if (m_indicator != nullptr) {
        g_object_unref(m_indicator);
    }
    if (m_menu != nullptr) {
        g_object_unref(m_menu);
    }
}

void Tray::set_label(const std::string& label) {
    // The label is both the indicator's title and the text beside the icon; an empty guide
    // lets the panel size it to the text.
    m_lib->set_title(m_indicator, label.c_str());
    m_lib->set_label(m_indicator, label.c_str(), "");
}

// get_label may give null when no label has been set; that case returns an empty string.
std::string Tray::label() const {
    const char* label = m_lib->get_label(m_indicator);
    return label != nullptr ? label : "";
}

}  // namespace tarvine
