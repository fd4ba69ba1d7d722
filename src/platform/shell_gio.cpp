// SPDX-License-Identifier: MIT
#include "shell.h"

#include <gio/gio.h>

namespace platform {

struct DocumentHandler::Program
{
    GAppInfo *app;
    ~Program() { g_object_unref(app); }
};

DocumentHandler::DocumentHandler(const NativeString &document)
{
    // The program for the document's type: the one for its address (file:) may be another,
    // such as a file manager.
    GFile *file = g_file_new_for_path(document.c_str());
    GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    const char *type = info ? g_file_info_get_content_type(info) : nullptr;
    GAppInfo *app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    g_clear_object(&info);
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

} // namespace platform
