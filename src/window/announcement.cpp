// SPDX-License-Identifier: MIT
#include "announcement.h"

#include <QAccessibleObject>
#include <QWidget>

namespace {
// An interface with no children, whose parent is its object's parent.
class LeafInterface : public QAccessibleObject
{
public:
    using QAccessibleObject::QAccessibleObject;

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }
};

// The label in the notification: its name is the words said last.
class LabelInterface : public LeafInterface
{
public:
    using LeafInterface::LeafInterface;

    QString text(QAccessible::Text which) const override
    {
        return which == QAccessible::Name ? static_cast<Announcement *>(object()->parent())->text()
                                          : QString();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
};

// The notification, a child of the control's, that holds the label.
class NotificationInterface : public LeafInterface
{
public:
    NotificationInterface(Announcement *announcement, QObject *label)
        : LeafInterface(announcement), label(label)
    {
    }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(label) : nullptr;
    }
    int childCount() const override { return 1; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == label ? 0 : -1;
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }

private:
    QObject *label;
};
}

Announcement::Announcement(QWidget *control) : QObject(control), label(new QObject(this))
{
    // The cache owns the interfaces and deletes each with its object.
    QAccessible::registerAccessibleInterface(new NotificationInterface(this, label));
    QAccessible::registerAccessibleInterface(new LabelInterface(label));
}

void Announcement::say(const QString &text)
{
    words = text;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
