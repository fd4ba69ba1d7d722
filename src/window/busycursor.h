#pragma once

#include <QGuiApplication>

// Shows the busy cursor over the program's windows for as long as it lives. A listing runs on
// the one user-interface thread and may read a folder of a million files; meanwhile the
// window cannot answer, and the cursor says so. Nested ones keep it until the outermost ends.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
