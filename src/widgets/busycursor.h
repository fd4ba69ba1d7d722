// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the busy cursor over the program's windows for as long as it lives. A listing runs on
// the one user-interface thread and may read a folder of a million files; meanwhile the
// window cannot answer, and the cursor says so. Nested ones keep it until the outermost ends.
class BusyCursor
{
public:
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor)
    {
        QGuiApplication::setOverrideCursor(shape);
    }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The ordinary pointer over a message or dialog that asks for the user while a busy cursor is
// shown, until it goes.
class OrdinaryPointer : public BusyCursor
{
public:
    OrdinaryPointer() : BusyCursor(Qt::ArrowCursor) {}
};
