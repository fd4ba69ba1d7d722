// SPDX-License-Identifier: MIT
#include "limitdialog.h"

#include "widgets/fixedsize.h"

#include <QApplication>
#include <QInputDialog>
#include <QLayout>
#include <QScreen>
#include <QStyle>

namespace {
// The font of the title bars: the desktop theme's, or else the user's font in bold, as most
// window managers draw titles.
QFont titleBarFont()
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    if (font == QApplication::font())
        font.setBold(true);
    return font;
}

// The width a dialog needs to show its whole title in the title bar's font, but no more than
// the screen's width. Title bars centre the title on the whole bar and put up to four buttons
// (menu, minimise, maximise, close) at one side: the title gets that room at both sides.
int widthForTitle(const QWidget *dialog)
{
    const QFontMetrics titleFont(titleBarFont());
    const int button = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog);
    const int room = 2 * 4 * qMax(button, titleFont.height());
    return qMin(titleFont.horizontalAdvance(dialog->windowTitle()) + room,
                dialog->screen()->availableGeometry().width());
}
}

std::optional<QString> LimitDialog::ask(QWidget *window, int limit)
{
    QInputDialog dialog(window);
    dialog.setWindowTitle(tr("New FileName Length (Joliet = 64 & Romeo = 126)"));
    dialog.setLabelText(tr("Enter a New FileName Length"));
    dialog.setTextValue(QString::number(limit));
    // A fixed size, which the dialog's layout (made by sizeHint()) leaves alone: the window
    // manager then offers no maximise button and no border to drag.
    const QSize fixed(qMax(dialog.sizeHint().width(), widthForTitle(&dialog)), dialog.sizeHint().height());
    dialog.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setFixedSize(fixed);
    keepFixedSize(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
