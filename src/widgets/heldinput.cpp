// SPDX-License-Identifier: MIT
#include "heldinput.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {
bool isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// Delivers held input one event at a time, each from the event loop, so that what an event
// opens (a modal dialog with a loop of its own) is there for the events after it: keys go to
// the window that has the focus by then, and other input to a window that a modal dialog
// blocks is dropped, as the window system's own would be.
class Delivery : public QObject
{
public:
    Delivery(QWidget *window, std::deque<HeldInput::Held> held)
        : QObject(window), window(window), queue(std::move(held))
    {
        deliverNextLater();
    }

private:
    void deliverNextLater()
    {
        QMetaObject::invokeMethod(this, &Delivery::deliverNext, Qt::QueuedConnection);
    }

    void deliverNext()
    {
        if (queue.empty() || !window->isVisible()) {
            deleteLater();
            return;
        }
        const HeldInput::Held next = std::move(queue.front());
        queue.pop_front();
        QObject *receiver = next.receiver;
        const QWidget *modal = QApplication::activeModalWidget();
        const bool blocked = modal && modal != window;
        const bool key = next.event->type() == QEvent::KeyPress || next.event->type() == QEvent::KeyRelease;
        if (key && (blocked || receiver == window->windowHandle()) && QGuiApplication::focusWindow())
            receiver = QGuiApplication::focusWindow();
        else if (blocked)
            receiver = nullptr;
        if (receiver)
            QCoreApplication::sendEvent(receiver, next.event.get());
        deliverNextLater();
    }

    QWidget *window; // its parent: the delivery goes with the window
    std::deque<HeldInput::Held> queue;
};
}

HeldInput::HeldInput(QWidget *window, const QWidget *frame) : window(window), frame(frame)
{
    qApp->installEventFilter(this);
}

HeldInput::~HeldInput()
{
    qApp->removeEventFilter(this);
    if (window && window->isVisible() && !held.empty())
        new Delivery(window, std::move(held));
}

bool HeldInput::eventFilter(QObject *receiver, QEvent *event)
{
    if (!isInput(event) || !isForWindow(receiver, event))
        return false;
    held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

// The window itself, as the window system knows it, its widgets, and what they own (the menu
// bar's commands); not a dialog of its own, which is a window of its own, nor its own frame.
bool HeldInput::isForWindow(QObject *receiver, const QEvent *event) const
{
    if (!window)
        return false;
    if (receiver == window->windowHandle()) {
        // The window system brings the pointer's input to the window; it is for the frame
        // when it comes over the frame.
        if (!event->isSinglePointEvent())
            return true;
        const auto *pointer = static_cast<const QSinglePointEvent *>(event);
        return !isInFrame(window->childAt(pointer->position().toPoint()));
    }
    for (QObject *owner = receiver; owner; owner = owner->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(owner))
            return widget->window() == window && !isInFrame(widget);
    }
    return false;
}

bool HeldInput::isInFrame(const QWidget *widget) const
{
    return frame && widget && (widget == frame || frame->isAncestorOf(widget));
}
