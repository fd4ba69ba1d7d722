#include "shell.h"

#include <QFile>
#include <QUrl>

#include <gio/gio.h>

namespace platform {

struct DocumentHandler::Program
{
    GAppInfo *app;
    ~Program() { g_object_unref(app); }
};

DocumentHandler::DocumentHandler(const QString &document)
{
    GFile *file = g_file_new_for_path(QFile::encodeName(document).constData());
    GAppInfo *app = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
    if (!app)
        return;
    // A handler without a program to run is no handler.
    const char *executable = g_app_info_get_executable(app);
    if (!executable || QByteArray(executable).trimmed().isEmpty()) {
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

bool DocumentHandler::open(const QString &address, QWidget *) const
{
    const QByteArray uri = address.toUtf8();
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *error = nullptr;
    const bool started = g_app_info_launch_uris(program->app, uris, nullptr, &error);
    g_list_free(uris);
    if (error)
        g_error_free(error);
    return started;
}

QString PageAddress(const QString &page)
{
    return QString::fromLatin1(QUrl::fromLocalFile(page).toEncoded());
}

bool HasDisplay()
{
    // A platform named by the user, such as offscreen, needs no display of its own.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace platform
