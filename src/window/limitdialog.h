// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

#include <optional>

class QWidget;

// The Length dialog, which asks for a new name-length limit. Its texts are the window's and
// keep the window's translation context.
class LimitDialog
{
    Q_DECLARE_TR_FUNCTIONS(Searcher)

public:
    // The reply typed, or none when the dialog was cancelled.
    static std::optional<QString> ask(QWidget *window, int limit);
};
