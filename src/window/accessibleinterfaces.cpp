// SPDX-License-Identifier: MIT
#include "accessibleinterfaces.h"

#include "controls/drivelist.h"
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>

namespace {
// The drive list: its name is what it is for, its value and its text the drive it shows. A
// screen reader takes a drop-down list's value from its selected item, through an interface
// for selections that the toolkit's AT-SPI bridge (Qt 6.4) does not offer, and else from its
// text; so the drive is text here, read-only, and the list has no children.
class DriveListInterface : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit DriveListInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Value)
            return drive();
        return QAccessibleWidget::text(which);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction())
            static_cast<QComboBox *>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // The text: the drive shown, which cannot be selected or edited.
    QString text(int start, int end) const override { return drive().mid(start, end - start); }
    int characterCount() const override { return int(drive().size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString drive() const { return static_cast<QComboBox *>(widget())->currentText(); }
};

// The application: its windows, and the context menus that show. The toolkit leaves a menu
// out of the application's objects, as a window that pops up, though the menu names the
// application as its parent; so a screen reader could not find the menu at all.
class ApplicationInterface : public QAccessibleApplication
{
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(shownMenus().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QAccessibleInterface *> menus = shownMenus();
        return index - windows < menus.size() ? menus.at(index - windows) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int menu = int(shownMenus().indexOf(const_cast<QAccessibleInterface *>(child)));
        return menu >= 0 ? QAccessibleApplication::childCount() + menu
                         : QAccessibleApplication::indexOfChild(child);
    }

private:
    QList<QAccessibleInterface *> shownMenus() const
    {
        QList<QAccessibleInterface *> menus;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMenu *>(window) || !window->isVisible())
                continue;
            QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(window);
            if (menu && menu->parent() == this)
                menus.append(menu);
        }
        return menus;
    }
};

QAccessibleInterface *windowsOwn(const QString &className, QObject *object)
{
    if (object == qApp && className == QLatin1String(object->metaObject()->className()))
        return new ApplicationInterface;
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(DriveList::staticMetaObject.className()))
        return new DriveListInterface(widget);
    return nullptr;
}
}

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowsOwn);
        return true;
    }();
    Q_UNUSED(installed);
}
