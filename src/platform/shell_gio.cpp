#include "shell.h"

#include <cstdlib>

#include <gio/gio.h>

namespace platform {

struct DocumentHandler::Program
{
    GAppInfo *app;
    ~Program() { g_object_unref(app); }
};

DocumentHandler::DocumentHandler(const NativeString &document)
{
    GFile *file = g_file_new_for_path(document.c_str());
    GAppInfo *app = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
    if (!app)
        return;
    // A handler without a program to run is no handler.
    const char *executable = g_app_info_get_executable(app);
    gchar *trimmed = g_strstrip(g_strdup(executable ? executable : ""));
    const bool runnable = *trimmed != '\0';
    g_free(trimmed);
    if (!runnable) {
        g_object_unref(app);
        return;
    }
    program.reset(new Program{app});
}

DocumentHandler::~DocumentHandler() = default;

bool DocumentHandler::found() const
{
    return program != nullptr;
}

bool DocumentHandler::open(const NativeString &address, std::uintptr_t) const
{
    GList *uris = g_list_append(nullptr, const_cast<char *>(address.c_str()));
    GError *error = nullptr;
    const bool started = g_app_info_launch_uris(program->app, uris, nullptr, &error);
    g_list_free(uris);
    g_clear_error(&error);
    return started;
}

NativeString PageAddress(const NativeString &page)
{
    // The page's file URL, percent-encoded where a URL needs it.
    gchar *uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    const std::string address = uri ? uri : "";
    g_free(uri);
    return address;
}

bool HasDisplay()
{
    // A platform named by the user, such as offscreen, needs no display of its own.
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace platform
