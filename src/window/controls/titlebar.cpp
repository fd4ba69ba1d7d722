// SPDX-License-Identifier: MIT
#include "titlebar.h"

#include "window/contrast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace {
// Room around the title and the buttons, in pixels.
constexpr int padding = 4;

// The colour as it shows over the background, its transparency counted.
QColor over(const QColor &color, const QColor &background)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + background.redF() * (1 - a),
                            color.greenF() * a + background.greenF() * (1 - a),
                            color.blueF() * a + background.blueF() * (1 - a));
}

// The title of an inactive window: the theme's dimmed text, moved toward its full text colour
// as far as it takes for the title to read on the bar (4.5:1).
QColor inactiveTitle(const QPalette &palette)
{
    const QColor bar = palette.color(QPalette::Window);
    const QColor full = over(palette.color(QPalette::WindowText), bar);
    const QColor dimmed = over(palette.color(QPalette::PlaceholderText), bar);
    QColor title = dimmed;
    for (int step = 1; step <= 20 && contrastRatio(title, bar) < 4.5; ++step) {
        const qreal t = step / 20.0;
        title = QColor::fromRgbF(dimmed.redF() + (full.redF() - dimmed.redF()) * t,
                                 dimmed.greenF() + (full.greenF() - dimmed.greenF()) * t,
                                 dimmed.blueF() + (full.blueF() - dimmed.blueF()) * t);
    }
    return title;
}
}

TitleBar::TitleBar(QWidget *window) : QWidget(window)
{
    // A child widget paints no background of its own by default, and paintEvent() draws only the
    // icon, the text and a line.
    setAutoFillBackground(true);
    auto button = [this](QStyle::StandardPixmap icon, const QString &name) {
        auto *b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon, nullptr, this));
        b->setAccessibleName(name);
        b->setToolTip(name);
        b->setAutoRaise(true);
        // Like a frame's buttons, they leave the keyboard where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    minimiseButton = button(QStyle::SP_TitleBarMinButton, tr("Minimise"));
    closeButton = button(QStyle::SP_TitleBarCloseButton, tr("Close"));
    connect(minimiseButton, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(closeButton, &QToolButton::clicked, window, &QWidget::close);

    auto *buttons = new QHBoxLayout(this);
    buttons->setContentsMargins(padding, padding, padding, padding);
    buttons->setSpacing(padding);
    // The stretch takes up the free width and so pushes both buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(minimiseButton);
    buttons->addWidget(closeButton);
    // The taller of a text line and a button decides the height: with 16 and 24 pixels it is 24 +
    // 2 * 4 = 32.
    setFixedHeight(qMax(fontMetrics().height(), closeButton->sizeHint().height()) + 2 * padding);
    resize(window->width(), height());
    // The bar is in no layout of the window, so it watches the window's events to follow its
    // width.
    window->installEventFilter(this);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        resize(static_cast<QWidget *>(watched)->width(), height());
        break;
    case QEvent::WindowTitleChange:
    case QEvent::ActivationChange:
        // The title and the active state are not stored here; paintEvent() reads them afresh from
        // the window.
        update();
        break;
    default:
        break;
    }
    // The base class returns false, so the window still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

// The window's icon and title, left of the buttons, the title dimmed while the window is not
// the active one, yet readable.
void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QRect iconRoom(2 * padding, (height() - iconSize) / 2, iconSize, iconSize);
    window()->windowIcon().paint(&painter, iconRoom);
    painter.setPen(isActiveWindow() ? palette().color(QPalette::WindowText) : inactiveTitle(palette()));
    const int titleLeft = iconRoom.right() + 1 + 2 * padding;
    const QRect room(titleLeft, 0, minimiseButton->x() - padding - titleLeft, height());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, room.width()));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    // The window handle is null until the native window exists. The window system carries out the
    // whole drag, so no move or release handler is needed.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}
