// SPDX-License-Identifier: MIT
#include "announcement.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace {
// What the words wait for after the last change: the echo of a keystroke is said first.
constexpr int pauseMs = 300;

// The bridge's names on the accessibility bus.
const QString bridgeConnection = QStringLiteral("a11y");
const QString objectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

// An object on the bus, as AT-SPI's events name the application they come from.
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ObjectReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ObjectReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}
}
Q_DECLARE_METATYPE(ObjectReference)

Announcement::Announcement(QWidget *control) : QObject(control), control(control)
{
    qDBusRegisterMetaType<ObjectReference>();
    pause.setSingleShot(true);
    pause.setInterval(pauseMs);
    connect(&pause, &QTimer::timeout, this, &Announcement::send);
}

void Announcement::say(const QString &text)
{
    words = text;
    pause.start();
}

// The event as the bridge sends a change of description, with the text as its value.
void Announcement::send()
{
    QDBusConnection bus(bridgeConnection);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    if (!bus.isConnected() || !face || !control->hasFocus())
        return;
    QDBusMessage change = QDBusMessage::createSignal(
        objectPathPrefix + QString::number(QAccessible::uniqueId(face)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    const ObjectReference application{bus.baseService(), QDBusObjectPath(objectPathPrefix + QStringLiteral("root"))};
    change << QStringLiteral("accessible-description") << 0 << 0
           << QVariant::fromValue(QDBusVariant(words)) << QVariant::fromValue(application);
    bus.send(change);
}
