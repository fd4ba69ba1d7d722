// SPDX-License-Identifier: MIT
// The window where users really are: under a dark desktop theme, with a larger font, read by a
// screen reader, and worked from the keyboard alone.

#include "fixture.h"
#include "window/contrast.h"
#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"
#include "window/controls/titlebar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <QToolButton>
#include <QToolTip>

namespace {
// A dark colour scheme as desktop themes give it: light text on dark faces.
QPalette darkPalette()
{
    QPalette dark(QColor(255, 255, 255), QColor(53, 53, 53), QColor(90, 90, 90), QColor(35, 35, 35),
                  QColor(60, 60, 60), QColor(255, 255, 255), QColor(255, 0, 0), QColor(42, 42, 42),
                  QColor(53, 53, 53));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// The application's palette or font for one test; the old one comes back at its end.
class ApplicationLook
{
public:
    ApplicationLook() : palette(QApplication::palette()), font(QApplication::font()) {}
    ~ApplicationLook()
    {
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }

private:
    QPalette palette;
    QFont font;
};

QColor pixel(const QImage &image, const QPoint &at)
{
    return QColor(image.pixel(at));
}

// The strongest contrast between a colour and the pixels of an area of a picture.
double strongestContrast(const QImage &image, const QRect &area, const QColor &against)
{
    double strongest = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = qMax(strongest, contrastRatio(pixel(image, {x, y}), against));
    }
    return strongest;
}

// The bounding box of what is drawn on a face in an area: pixels that stand out from it.
QRect ink(const QImage &image, const QRect &area, const QColor &face)
{
    QRect found;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (contrastRatio(pixel(image, {x, y}), face) >= 3)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// The ink of a caption drawn whole, with room to spare, in a font and colours.
QSize wholeCaption(const QString &caption, const QFont &font, const QColor &face, const QColor &text)
{
    const QFontMetrics metrics(font);
    QImage canvas(metrics.horizontalAdvance(caption) + 20, metrics.height() + 20, QImage::Format_RGB32);
    canvas.fill(face);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(QPoint(10, 10 + metrics.ascent()), caption);
    painter.end();
    return ink(canvas, canvas.rect(), face).size();
}

QImage grabbed(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of a list's row where its text stands, in the list's own coordinates.
QRect textOfRow(QAbstractItemView *view, const QModelIndex &index)
{
    const QRect row = view->visualRect(index).translated(view->viewport()->pos());
    const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : view->iconSize().width() + 6;
    return row.adjusted(icon, 0, 0, 0) & view->viewport()->geometry();
}

QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which) : QString();
}

// The accessibility events that the window sends, as the toolkit hands them to its bridge.
QList<QPair<QObject *, QAccessible::Event>> accessibleEvents;
QList<QAccessible::Role> rolesShown;
void recordAccessibleEvent(QAccessibleEvent *event)
{
    accessibleEvents.append({event->object(), event->type()});
    QAccessibleInterface *face = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && face)
        rolesShown.append(face->role());
}

// The events of this program that assistive technology hears over AT-SPI, each a JSON object
// (type, role and name of its object, and its data where that is text or a number), read by a
// program of its own (accessible-tree) while it runs.
class HeardEvents
{
public:
    HeardEvents()
    {
        listener.start(QStringLiteral(BREVITOOL_ACCESSIBLE_TREE),
                       {QStringLiteral("events"), QString::number(QCoreApplication::applicationPid())});
        ready = QTest::qWaitFor([&] { read(); return started || listener.state() == QProcess::NotRunning; }, 60000)
            && started;
    }
    ~HeardEvents()
    {
        listener.closeWriteChannel();
        if (!listener.waitForFinished(10000))
            listener.kill();
    }

    bool ready = false;

    // The events heard so far of that type.
    QList<QJsonObject> ofType(const QString &type)
    {
        read();
        QList<QJsonObject> found;
        for (const QJsonObject &event : std::as_const(heard)) {
            if (event.value(QLatin1String("type")).toString() == type)
                found.append(event);
        }
        return found;
    }

private:
    void read()
    {
        while (listener.canReadLine()) {
            const QByteArray line = listener.readLine().trimmed();
            if (line == "ready")
                started = true;
            else
                heard.append(QJsonDocument::fromJson(line).object());
        }
    }

    QProcess listener;
    bool started = false;
    QList<QJsonObject> heard;
};

// What is missing of a focus ring that the focus draws along the edges of a picture: on each
// side (the bottom only when it is in sight), within two pixels of the edge, pixels whose
// colour stands out at 3:1 from what it was without the focus, and enough of them to go round.
QString missingRing(const QImage &before, const QImage &after, bool bottomInSight)
{
    auto changed = [&](const QPoint &at) { return contrastRatio(pixel(after, at), pixel(before, at)) >= 3; };
    const QRect shown = after.rect();
    const QPoint middle = shown.center();
    struct Side { const char *name; QPoint edge, inward; bool inSight; };
    const Side sides[] = {{"top", {middle.x(), 0}, {0, 1}, true},
                          {"left", {0, middle.y()}, {1, 0}, true},
                          {"right", {shown.right(), middle.y()}, {-1, 0}, true},
                          {"bottom", {middle.x(), shown.bottom()}, {0, -1}, bottomInSight}};
    for (const Side &side : sides) {
        if (side.inSight && !changed(side.edge) && !changed(side.edge + side.inward))
            return QStringLiteral("no ring at the ") + QLatin1String(side.name);
    }
    int ring = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            ring += changed({x, y});
    }
    if (ring < shown.width() + shown.height())
        return QStringLiteral("only %1 pixels changed").arg(ring);
    return {};
}

// Where a ring two lines wide, `outer` outside and `inner` inside, is not whole along the
// middle of each side of a picture (the bottom only when it is in sight).
QString brokenRing(const QImage &shown, const QColor &outer, const QColor &inner, bool bottomInSight)
{
    const int w = shown.width(), h = shown.height();
    struct Side { const char *name; QPoint start, along, inward; int length; bool inSight; };
    const Side sides[] = {{"top", {0, 0}, {1, 0}, {0, 1}, w, true},
                          {"left", {0, 0}, {0, 1}, {1, 0}, h, true},
                          {"right", {w - 1, 0}, {0, 1}, {-1, 0}, h, true},
                          {"bottom", {0, h - 1}, {1, 0}, {0, -1}, w, bottomInSight}};
    for (const Side &side : sides) {
        if (!side.inSight)
            continue;
        for (int at = side.length / 10; at < side.length - side.length / 10; ++at) {
            const QPoint edge = side.start + side.along * at;
            if (pixel(shown, edge) != outer || pixel(shown, edge + side.inward) != inner)
                return QStringLiteral("the ring breaks at the %1, %2 pixels along").arg(QLatin1String(side.name)).arg(at);
        }
    }
    return {};
}

// The program's accessible objects as assistive technology reads them over AT-SPI, from a
// program of its own (accessible-tree) while this one answers; empty, with the reason, where
// that cannot be had.
QJsonObject accessibleTree(QString *unavailable)
{
    if (!QAccessible::isActive()) {
        *unavailable = QStringLiteral("the platform has no accessibility bridge; this case runs on an X server too");
        return {};
    }
    QProcess reader;
    reader.start(QStringLiteral(BREVITOOL_ACCESSIBLE_TREE),
                 {QStringLiteral("tree"), QString::number(QCoreApplication::applicationPid())});
    if (!reader.waitForStarted()) {
        *unavailable = QStringLiteral("accessible-tree does not start: ") + reader.errorString();
        return {};
    }
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000)) {
        *unavailable = QStringLiteral("accessible-tree did not answer");
        return {};
    }
    const QByteArray out = reader.readAllStandardOutput();
    if (reader.exitCode() == 77) {
        *unavailable = QString::fromUtf8(out).trimmed();
        return {};
    }
    const QJsonObject tree = QJsonDocument::fromJson(out).object();
    if (tree.isEmpty())
        *unavailable = QStringLiteral("no tree read: ") + QString::fromUtf8(reader.readAllStandardError());
    return tree;
}

// The objects of the tree, depth first, that have this role.
QList<QJsonObject> withRole(const QJsonObject &node, const QString &role)
{
    QList<QJsonObject> found;
    if (node.value(QLatin1String("role")).toString() == role)
        found.append(node);
    for (const QJsonValue child : node.value(QLatin1String("children")).toArray())
        found += withRole(child.toObject(), role);
    return found;
}

void activate(WindowInFolder &window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&*window));
}
}

class TestAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void darkThemeKeepsTextReadable_data();
    void darkThemeKeepsTextReadable();
    void folderArrowsShowInDarkTheme();
    void scrollArrowsShow_data();
    void scrollArrowsShow();
    void saveHasTheSaveKey();
    void accessibleNames_data();
    void accessibleNames();
    void lengthIsSpokenWhileEditing();
    void driveIsHeard();
    void contextMenuIsInTheTree();
    void focusIsShown_data();
    void focusIsShown();
    void focusNotShownAtRest_data();
    void focusNotShownAtRest();
    void menuBarShowsKeyboardFocus();
    void largerFontKeepsCaptionsWhole_data();
    void largerFontKeepsCaptionsWhole();
    void longEntryShownWhole();
    void inactiveTitleReads_data();
    void inactiveTitleReads();
    void firstKeyInListPicks_data();
    void firstKeyInListPicks();
    void limitDialogHasFixedSize();
    void focusComesBackAfterDialog_data();
    void focusComesBackAfterDialog();
};

// A test leaves no window and no volume behind.
void TestAccess::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestAccess::darkThemeKeepsTextReadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("face");
    QTest::addColumn<int>("text");
    const int button = QPalette::Button, buttonText = QPalette::ButtonText;
    const int base = QPalette::Base, text = QPalette::Text;
    QTest::newRow("Save") << QString(ObjectNames::save) << button << buttonText;
    QTest::newRow("Add Paths") << QString(ObjectNames::addPaths) << button << buttonText;
    QTest::newRow("Del Paths") << QString(ObjectNames::delPaths) << button << buttonText;
    QTest::newRow("folders") << QString(ObjectNames::folders) << base << text;
    QTest::newRow("files") << QString(ObjectNames::files) << base << text;
    QTest::newRow("long names") << QString(ObjectNames::longNames) << base << text;
}

void TestAccess::darkThemeKeepsTextReadable()
{
    QFETCH(QString, name);
    QFETCH(int, face);
    QFETCH(int, text);
    const ApplicationLook restored;
    QApplication::setPalette(darkPalette());
    TempFolder folder;
    folder.createFile(nameOfLength(70));
    folder.createDir(QStringLiteral("sub"));
    WindowInFolder window(folder.path());
    auto *control = window->findChild<QWidget *>(name);
    QVERIFY(control);

    const QPalette colours = control->palette();
    const QColor background = colours.color(QPalette::ColorRole(face));
    const double ratio = contrastRatio(colours.color(QPalette::ColorRole(text)), background);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("text at %1:1").arg(ratio)));

    // What the control draws: the caption of a button, the first row of a list.
    const QImage shown = grabbed(control);
    QRect area = control->rect().adjusted(3, 3, -3, -3);
    if (auto *view = qobject_cast<QAbstractItemView *>(control))
        area = textOfRow(view, view->model()->index(0, 0));
    const double drawn = strongestContrast(shown, area, background);
    QVERIFY2(drawn >= 4.5, qPrintable(QStringLiteral("text drawn at %1:1").arg(drawn)));
}

void TestAccess::folderArrowsShowInDarkTheme()
{
    const ApplicationLook restored;
    QApplication::setPalette(darkPalette());
    TempFolder folder;
    folder.createDir(QStringLiteral("sub"));
    WindowInFolder window(folder.path());
    auto *folders = window.control<FolderList>(ObjectNames::folders);

    // The chain's second folder holds the rest; the arrow beside it says it is open.
    const QModelIndex second = folders->model()->index(0, 0, folders->model()->index(0, 0));
    QVERIFY(second.isValid());
    const QRect row = folders->visualRect(second).translated(folders->viewport()->pos());
    const QRect arrow(row.left() - folders->indentation(), row.top(), folders->indentation(), row.height());
    const double drawn = strongestContrast(grabbed(folders), arrow, folders->palette().color(QPalette::Base));
    QVERIFY2(drawn >= 3, qPrintable(QStringLiteral("arrow drawn at %1:1").arg(drawn)));
}

void TestAccess::scrollArrowsShow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("bars"); // the tree fits its names to its width
    for (bool dark : {false, true}) {
        QTest::addRow("long names%s", dark ? ", dark theme" : "") << QString(ObjectNames::longNames) << dark << 2;
        QTest::addRow("folders%s", dark ? ", dark theme" : "") << QString(ObjectNames::folders) << dark << 1;
    }
}

// The arrows at both ends of a list's scroll bars stand out at 3:1 from their buttons' faces.
void TestAccess::scrollArrowsShow()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(int, bars);
    const ApplicationLook restored;
    if (dark)
        QApplication::setPalette(darkPalette());
    TempFolder folder;
    for (int i = 0; i < 30; ++i) {
        folder.createFile(nameOfLength(200, QString::number(i)));
        folder.createDir(nameOfLength(120, QString::number(i)));
    }
    WindowInFolder window(folder.path());
    auto *view = window.control<QAbstractScrollArea>(name);
    int shown = 0;
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        if (!bar->isVisible())
            continue;
        ++shown;
        const QImage picture = grabbed(bar);
        const bool across = bar->orientation() == Qt::Horizontal;
        const int thickness = across ? bar->height() : bar->width();
        const QRect first(0, 0, thickness, thickness);
        const QRect last = across ? first.translated(bar->width() - thickness, 0)
                                  : first.translated(0, bar->height() - thickness);
        for (const QRect &button : {first, last}) {
            QHash<QRgb, int> counts;
            for (int y = button.top(); y <= button.bottom(); ++y) {
                for (int x = button.left(); x <= button.right(); ++x)
                    ++counts[picture.pixel(x, y)];
            }
            const QRgb face = std::max_element(counts.begin(), counts.end()).key();
            const double drawn = strongestContrast(picture, button.adjusted(2, 2, -2, -2), QColor(face));
            QVERIFY2(drawn >= 3, qPrintable(QStringLiteral("an arrow at %1:1").arg(drawn)));
        }
    }
    QCOMPARE(shown, bars);
}

void TestAccess::saveHasTheSaveKey()
{
    TempFolder folder;
    const QString longName = nameOfLength(70);
    folder.createFile(longName);
    WindowInFolder window(folder.path());
    activate(window);
    auto *save = window.control<QPushButton>(ObjectNames::save);
    QCOMPARE(save->text(), QStringLiteral("Save"));
    QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));

    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setCurrentIndex(list->model()->index(0, 0));
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keySequence(text, QKeySequence(QKeySequence::Save));
    QTRY_VERIFY(QFile::exists(folder.filePath(longName.left(60))));
    QVERIFY(!QFile::exists(folder.filePath(longName)));
    QCOMPARE(text->text(), QString());
}

void TestAccess::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("drives") << QString(ObjectNames::drives) << "Drive";
    QTest::newRow("folders") << QString(ObjectNames::folders) << "Folder";
    QTest::newRow("long names") << QString(ObjectNames::longNames) << "Long file names";
    QTest::newRow("edit box") << QString(ObjectNames::nameEdit) << "New name";
    QTest::newRow("file box") << QString(ObjectNames::fileFrame) << "Files in the folder";
    QTest::newRow("files") << QString(ObjectNames::files) << "Files in the folder";
    QTest::newRow("Save") << QString(ObjectNames::save) << "Save";
    QTest::newRow("Add Paths") << QString(ObjectNames::addPaths) << "Add Paths";
    QTest::newRow("Del Paths") << QString(ObjectNames::delPaths) << "Del Paths";
}

void TestAccess::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    TempFolder folder;
    WindowInFolder window(folder.path());
    QWidget *control = window->findChild<QWidget *>(name);
    // A drop-down list's name is the text it shows; the label tied to it says what it is for.
    if (auto *drives = qobject_cast<QComboBox *>(control)) {
        const auto labels = QAccessible::queryAccessibleInterface(drives)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), accessibleName);
        return;
    }
    QCOMPARE(accessibleText(control, QAccessible::Name), accessibleName);
}

void TestAccess::lengthIsSpokenWhileEditing()
{
    TempFolder folder;
    folder.createFile(nameOfLength(66));
    WindowInFolder window(folder.path());
    activate(window);
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    list->setCurrentIndex(list->model()->index(0, 0));
    if (!QAccessible::isActive())
        QSKIP("the platform has no accessibility bridge; this case runs on an X server too");
    HeardEvents heard;
    QVERIFY2(heard.ready, "accessible-tree does not listen");
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    accessibleEvents.clear();
    rolesShown.clear();
    QAccessible::installUpdateHandler(recordAccessibleEvent);
    const QString descriptionChange = QStringLiteral("object:property-change:accessible-description");
    // The changes of the description that come with their words, which a screen reader says.
    auto said = [&] {
        QStringList words;
        for (const QJsonObject &event : heard.ofType(descriptionChange)) {
            if (event.value(QLatin1String("data")).isString() && event.value(QLatin1String("name")) == QLatin1String("New name"))
                words << event.value(QLatin1String("data")).toString();
        }
        return words;
    };
    auto descriptionChanges = [&] {
        return std::count(accessibleEvents.begin(), accessibleEvents.end(),
                          qMakePair(static_cast<QObject *>(text), QAccessible::DescriptionChanged));
    };
    // Each keystroke that changes the length changes the description, once; the hint goes
    // once the name is short. The box keeps its name. (With assistive technology listening,
    // the bridge hands a keystroke to it first and to the box after its answer.)
    for (int length = 65; length >= 62; --length) {
        const auto before = descriptionChanges();
        QTest::keyClick(text, Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(text->text().size(), length, 60000);
        QCOMPARE(descriptionChanges(), before + 1);
        const QString description = accessibleText(text, QAccessible::Description);
        QVERIFY2(description.startsWith(QStringLiteral("%1 characters").arg(length)), qPrintable(description));
        QCOMPARE(description.contains(QLatin1String("limit of 64")), length >= 64);
        QCOMPARE(accessibleText(text, QAccessible::Name), QStringLiteral("New name"));
    }
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  62"));
    // The typing is said as it pauses (once for a burst), in the words of the last description.
    const QString last = accessibleText(text, QAccessible::Description);
    QTRY_VERIFY_WITH_TIMEOUT(!said().isEmpty() && said().last() == last, 60000);
    const qsizetype saidForBackspaces = said().size();
    QVERIFY(saidForBackspaces <= 4);
    QTest::keyClick(text, Qt::Key_A);
    QTRY_COMPARE_WITH_TIMEOUT(text->text().size(), 63, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), saidForBackspaces + 1, 60000);
    QVERIFY2(said().last().startsWith(QLatin1String("63 characters")), qPrintable(said().last()));
    // Nothing shows as a notification, which would be said with that word and kept among the
    // desktop's notifications.
    QVERIFY(!rolesShown.contains(QAccessible::Notification));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(text);
    for (int i = 0; i < box->childCount(); ++i)
        QVERIFY(box->child(i)->role() != QAccessible::Notification);

    // A name written while the focus is elsewhere, by a pick in the list, is described but not
    // said: the screen reader is reading the list then.
    list->setFocus();
    text->setText(nameOfLength(70));
    QVERIFY(accessibleText(text, QAccessible::Description).startsWith(QLatin1String("70 characters")));
    QTest::qWait(1000);
    QCOMPARE(said().size(), saidForBackspaces + 1);
    QAccessible::installUpdateHandler(nullptr);
}

// A screen reader says a drop-down list's label, its role and its value, which it takes from the
// list's selected child or else from its text: "Drive combo box, /home".
void TestAccess::driveIsHeard()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *drives = window.control<QComboBox>(ObjectNames::drives);
    for (const QString &shown : {QString(), folder.path()}) {
        if (!shown.isEmpty()) {
            static_cast<DriveList *>(drives)->setDrives({QDir::rootPath(), shown});
            static_cast<DriveList *>(drives)->showDriveOf(shown);
            QCOMPARE(drives->currentText(), shown);
        }
        QString unavailable;
        const QJsonObject tree = accessibleTree(&unavailable);
        if (tree.isEmpty())
            QSKIP(qPrintable(unavailable));
        const QList<QJsonObject> boxes = withRole(tree, QStringLiteral("combo box"));
        QCOMPARE(boxes.size(), 1);
        const QJsonObject box = boxes.first();
        const QJsonArray labels = box.value(QLatin1String("labels")).toArray();
        const QString labelOrName = labels.isEmpty() ? box.value(QLatin1String("name")).toString()
                                                     : labels.first().toString();
        // Without children to select, the value is the text.
        QCOMPARE(box.value(QLatin1String("children")).toArray().size(), 0);
        const QString value = box.value(QLatin1String("text")).toString();
        QCOMPARE(QStringLiteral("%1 combo box, %2").arg(labelOrName, value),
                 QStringLiteral("Drive combo box, ") + drives->currentText());
    }
}

// The long names' context menu, opened with Shift+F10, is among the application's objects with
// its item ready, and goes from them as it closes.
void TestAccess::contextMenuIsInTheTree()
{
    TempFolder folder;
    folder.createFile(nameOfLength(70));
    WindowInFolder window(folder.path());
    activate(window);
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = window->findChild<QMenu *>(QStringLiteral("List1Menu"));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->activeAction(), menu->actions().first());

    QString unavailable;
    QJsonObject tree = accessibleTree(&unavailable);
    if (tree.isEmpty())
        QSKIP(qPrintable(unavailable));
    QList<QJsonObject> menus;
    for (const QJsonValue child : tree.value(QLatin1String("children")).toArray()) {
        if (child.toObject().value(QLatin1String("role")).toString() == QLatin1String("popup menu"))
            menus.append(child.toObject());
    }
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first().value(QLatin1String("parentRole")).toString(), QStringLiteral("application"));
    const QJsonArray items = menus.first().value(QLatin1String("children")).toArray();
    QCOMPARE(items.size(), 1);
    const QJsonObject item = items.first().toObject();
    QCOMPARE(item.value(QLatin1String("role")).toString(), QStringLiteral("menu item"));
    QCOMPARE(item.value(QLatin1String("name")).toString(), QStringLiteral("Suggest a Shorter Name"));
    QCOMPARE(item.value(QLatin1String("parentRole")).toString(), QStringLiteral("popup menu"));

    menu->close();
    QTRY_VERIFY(!menu->isVisible());
    tree = accessibleTree(&unavailable);
    QCOMPARE(withRole(tree, QStringLiteral("popup menu")).size(), 0);
    const QJsonArray windows = tree.value(QLatin1String("children")).toArray();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first().toObject().value(QLatin1String("name")).toString(), window->windowTitle());
}

void TestAccess::focusIsShown_data()
{
    QTest::addColumn<QString>("name");
    for (QLatin1StringView name : {ObjectNames::save, ObjectNames::drives, ObjectNames::folders, ObjectNames::longNames, ObjectNames::nameEdit, ObjectNames::addPaths, ObjectNames::delPaths})
        QTest::newRow(name.data()) << QString(name);
}

void TestAccess::focusIsShown()
{
    QFETCH(QString, name);
    TempFolder folder;
    folder.createFile(nameOfLength(70));
    WindowInFolder window(folder.path());
    activate(window);
    QWidget *client = window->centralWidget();
    auto *control = window->findChild<QWidget *>(name);
    const QRect area = control->geometry() & client->rect();
    // Tab brings the focus to the control, as a user does; the picture before is of the control
    // just before it, the one after of the control with the focus.
    QImage before, after;
    if (control->hasFocus()) // Save, at the start
        QTest::keyClick(control, Qt::Key_Tab);
    for (int step = 0; step < 10 && !control->hasFocus(); ++step) {
        before = client->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(control->hasFocus());
    after = client->grab(area).toImage().convertToFormat(QImage::Format_RGB32);

    const bool bottomInSight = control->geometry().bottom() <= client->rect().bottom();
    const QString missing = missingRing(before, after, bottomInSight);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // Its outside stands out from the window around the control too.
    const QColor surroundings = client->palette().color(QPalette::Window);
    const QPoint top(after.width() / 2, 0);
    QVERIFY2(contrastRatio(pixel(after, top), surroundings) >= 3, "the ring does not stand out from the window");
    // Both of its lines are drawn whole, the inner one in the colour of the control's text.
    const bool framed = qobject_cast<QAbstractScrollArea *>(control);
    const QColor text = control->palette().color(framed ? QPalette::Text : QPalette::ButtonText);
    const QString broken = brokenRing(after, pixel(after, top), text, bottomInSight);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
}

void TestAccess::focusNotShownAtRest_data()
{
    QTest::addColumn<QString>("name");
    for (QLatin1StringView name : {ObjectNames::save, ObjectNames::folders, ObjectNames::longNames,
                                   ObjectNames::nameEdit, ObjectNames::addPaths, ObjectNames::delPaths})
        QTest::newRow(name.data()) << QString(name);
}

// The focus that the window gives at its start (Save's) and the focus that a click gives show
// no ring: the outermost line of the control, where the ring would be, looks as it does
// without the focus.
void TestAccess::focusNotShownAtRest()
{
    QFETCH(QString, name);
    TempFolder folder;
    folder.createFile(nameOfLength(70));
    WindowInFolder window(folder.path());
    activate(window);
    QWidget *client = window->centralWidget();
    auto *control = window->findChild<QWidget *>(name);
    auto *save = window.control<QPushButton>(ObjectNames::save);
    auto edges = [&](QWidget *widget) {
        const QImage shown = client->grab(widget->geometry() & client->rect()).toImage().convertToFormat(QImage::Format_RGB32);
        QList<QRgb> line;
        for (int x = 0; x < shown.width(); ++x)
            line << shown.pixel(x, 0);
        for (int y = 0; y < shown.height(); ++y)
            line << shown.pixel(0, y) << shown.pixel(shown.width() - 1, y);
        return line;
    };
    QVERIFY(save->hasFocus());
    const QList<QRgb> saveAtStart = edges(save);
    // Tab moves the focus from Save, and its ring shows; the clicks below end it.
    QTest::keyClick(save, Qt::Key_Tab);
    QVERIFY(!save->hasFocus());
    auto *other = name == QLatin1String(ObjectNames::delPaths) ? window.control<QWidget>(ObjectNames::addPaths)
                                                            : window.control<QWidget>(ObjectNames::delPaths);
    const QPoint middleOf(other->width() / 2, other->height() / 2);
    QWidget *otherTarget = qobject_cast<QAbstractScrollArea *>(other) ? static_cast<QAbstractScrollArea *>(other)->viewport() : other;
    // Clicks as the window system gives them, through the window.
    auto click = [&](QWidget *widget, const QPoint &at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(&*window, at));
    };
    click(otherTarget, middleOf);
    QTRY_VERIFY(!save->hasFocus());
    QCOMPARE(edges(save), saveAtStart);

    const QList<QRgb> unfocused = edges(control);
    QWidget *target = qobject_cast<QAbstractScrollArea *>(control) ? static_cast<QAbstractScrollArea *>(control)->viewport() : control;
    click(target, QPoint(target->width() / 2, 4));
    QTRY_VERIFY(control->hasFocus());
    QCOMPARE(edges(control), unfocused);
}

void TestAccess::menuBarShowsKeyboardFocus()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    activate(window);
    QMenuBar *bar = window->menuBar();
    QAction *first = bar->actions().first();
    const QRect item = bar->actionGeometry(first);
    const QImage before = bar->grab(item).toImage().convertToFormat(QImage::Format_RGB32);
    // Alt pressed and let go alone gives the menu bar the keyboard.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : &*window, Qt::Key_Alt);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(bar->activeAction(), first);
    const QImage after = bar->grab(item).toImage().convertToFormat(QImage::Format_RGB32);
    const QString missing = missingRing(before, after, true);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QTest::keyClick(bar, Qt::Key_Escape);
}

void TestAccess::largerFontKeepsCaptionsWhole_data()
{
    QTest::addColumn<int>("points");
    for (int points = 8; points <= 16; ++points)
        QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points;
}

void TestAccess::largerFontKeepsCaptionsWhole()
{
    QFETCH(int, points);
    TempFolder folder;
    QList<QRect> drawn;
    const QLatin1StringView names[] = {ObjectNames::save, ObjectNames::drives, ObjectNames::folders, ObjectNames::longNames, ObjectNames::nameEdit, ObjectNames::addPaths, ObjectNames::delPaths, ObjectNames::fileFrame};
    {
        WindowInFolder window(folder.path());
        for (QLatin1StringView name : names)
            drawn << window.control<QWidget>(name)->geometry();
    }
    const ApplicationLook restored;
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
    WindowInFolder window(folder.path());

    // At the font the layout was drawn for and below it, the layout stays exactly as drawn;
    // above it, it grows in proportion.
    const QSize client = window->centralWidget()->size();
    const qreal scale = client.width() / 441.0;
    QVERIFY(qAbs(283 * scale - client.height()) <= 1);
    if (QFontInfo(font).pixelSize() <= 12)
        QCOMPARE(client, QSize(441, 283));
    for (int i = 0; i < int(std::size(names)); ++i) {
        const QRect now = window.control<QWidget>(names[i])->geometry();
        const QRect expected(drawn[i].x() * scale, drawn[i].y() * scale, drawn[i].width() * scale,
                             drawn[i].height() * scale);
        if (names[i] == ObjectNames::longNames)
            QVERIFY2(qAbs(now.top() - expected.top()) <= 1, names[i].data());
        else
            QVERIFY2((now.topLeft() - expected.topLeft()).manhattanLength() <= 2
                         && qAbs(now.width() - expected.width()) <= 1 && qAbs(now.height() - expected.height()) <= 1,
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(names[i]).arg(now.x()).arg(now.y())
                                    .arg(now.width()).arg(now.height())));
    }

    // Every caption is drawn whole.
    for (QLatin1StringView name : {ObjectNames::save, ObjectNames::addPaths, ObjectNames::delPaths}) {
        auto *button = window.control<QPushButton>(name);
        const QColor face = button->palette().color(QPalette::Button);
        const QRect shown = ink(grabbed(button), button->rect().adjusted(2, 2, -2, -2), face);
        const QSize whole = wholeCaption(button->text(), button->font(), face,
                                         button->palette().color(QPalette::ButtonText));
        QVERIFY2(qAbs(shown.width() - whole.width()) <= 1 && qAbs(shown.height() - whole.height()) <= 1,
                 qPrintable(QStringLiteral("\"%1\" shows %2 x %3 of %4 x %5 pixels").arg(button->text())
                                .arg(shown.width()).arg(shown.height()).arg(whole.width()).arg(whole.height())));
    }
    // The long-name list shows several entries within the window.
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    const int room = client.height() - list->y() - list->viewport()->y();
    QVERIFY2(room >= 5 * list->sizeHintForRow(0), qPrintable(QString::number(room)));
}

void TestAccess::longEntryShownWhole()
{
    TempFolder folder;
    const QString longest = nameOfLength(250, QStringLiteral("a"));
    const QString shortest(64, QLatin1Char('i'));
    folder.createFile(longest);
    folder.createFile(shortest);
    WindowInFolder window(folder.path());
    activate(window);
    auto *list = window.control<ListBox>(ObjectNames::longNames);

    // A tooltip shows an entry the box cuts, and none for one that it shows whole.
    auto tooltipOver = [&](int row) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("the last tooltip stays");
        const QRect entry = list->visualRect(list->model()->index(row, 0));
        const QPoint at(list->viewport()->width() / 2, entry.center().y());
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltipOver(0), longest);
    QCOMPARE(tooltipOver(1), QString());

    // Left and Right scroll the entries sideways and pick nothing.
    list->setFocus();
    QScrollBar *sideways = list->horizontalScrollBar();
    QCOMPARE(sideways->value(), 0);
    QTest::keyClick(list, Qt::Key_Right);
    QVERIFY(sideways->value() > 0);
    while (sideways->value() < sideways->maximum()) {
        const int before = sideways->value();
        QTest::keyClick(list, Qt::Key_Right);
        QVERIFY(sideways->value() > before);
    }
    QTest::keyClick(list, Qt::Key_Left);
    QVERIFY(sideways->value() < sideways->maximum());
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
    // Scrolled, the start of the long entry is cut: its tooltip still shows it whole.
    QCOMPARE(tooltipOver(0), longest);
}

void TestAccess::inactiveTitleReads_data()
{
    QTest::addColumn<QPalette>("colours");
    QTest::newRow("light") << QPalette(QColor(239, 239, 239));
    QTest::newRow("dark") << darkPalette();
    // A theme whose dimmed text is nearly its background.
    QPalette faint = darkPalette();
    faint.setColor(QPalette::PlaceholderText, QColor(70, 70, 70));
    QTest::newRow("faint placeholder") << faint;
}

// The title bar that the window draws for itself dims its title while the window is inactive,
// but not below 4.5:1 against the bar.
void TestAccess::inactiveTitleReads()
{
    QFETCH(QPalette, colours);
    const ApplicationLook restored;
    QApplication::setPalette(colours);
    QWidget window;
    window.resize(300, 200);
    window.setWindowTitle(QStringLiteral("Brevitool:  70"));
    auto *bar = new TitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = bar->palette().color(QPalette::Window);
    const QRect title(0, 0, bar->findChild<QToolButton *>()->x(), bar->height());
    auto drawn = [&] { return strongestContrast(grabbed(bar), title.adjusted(24, 2, 0, -2), background); };

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!window.isActiveWindow());
    const double inactive = drawn();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const double active = drawn();
    QVERIFY2(inactive >= 4.5, qPrintable(QStringLiteral("inactive title at %1:1").arg(inactive)));
    QVERIFY2(inactive < active, qPrintable(QStringLiteral("%1:1 inactive, %2:1 active").arg(inactive).arg(active)));
}

void TestAccess::firstKeyInListPicks_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("picked"); // of three entries
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << 1;
    QTest::newRow("End") << int(Qt::Key_End) << 2;
}

// The first key that moves in the list, once Tab has brought the focus to it, picks an entry
// and puts it into the edit box.
void TestAccess::firstKeyInListPicks()
{
    QFETCH(int, key);
    QFETCH(int, picked);
    TempFolder folder;
    for (const QString &tag : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        folder.createFile(nameOfLength(70, tag));
    WindowInFolder window(folder.path());
    activate(window);
    auto *folders = window.control<FolderList>(ObjectNames::folders);
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    folders->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(folders, Qt::Key_Tab);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), -1);

    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(list->currentRow(), picked);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), list->entry(picked));
}

void TestAccess::limitDialogHasFixedSize()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    QSize minimum, maximum, size;
    const auto answered = answerNextModal([&](QWidget *dialog) {
        minimum = dialog->minimumSize();
        maximum = dialog->maximumSize();
        size = dialog->size();
        static_cast<QDialog *>(dialog)->reject();
    });
    window->findChild<QAction *>(QStringLiteral("LengthMnu"))->trigger();
    QVERIFY(*answered);
    QCOMPARE(minimum, maximum);
    QCOMPARE(size, minimum);
    QVERIFY(size.width() > 200);
}

void TestAccess::focusComesBackAfterDialog_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cancelled") << false;
    QTest::newRow("accepted") << true;
}

// Once a dialog closes, the keyboard is the window's again, on the control it left, with no
// click into the window: where no window manager gives the focus back (on a bare X server, as
// this case runs in the accessibility run too), the window takes it itself.
void TestAccess::focusComesBackAfterDialog()
{
    QFETCH(bool, accepted);
    TempFolder folder;
    WindowInFolder window(folder.path());
    activate(window);
    auto *folders = window.control<FolderList>(ObjectNames::folders);
    folders->setFocus(Qt::TabFocusReason);
    QWindow *dialogWindow = nullptr;
    const auto answered = answerNextModal([&](QWidget *dialog) {
        dialogWindow = dialog->windowHandle();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (accepted)
            static_cast<QDialog *>(dialog)->accept();
        else
            static_cast<QDialog *>(dialog)->reject();
    });
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QVERIFY(*answered);
    QVERIFY(dialogWindow);
    QVERIFY(QTest::qWaitForWindowActive(&*window));
    QCOMPARE(QGuiApplication::focusWindow(), window->windowHandle());
    QVERIFY(folders->hasFocus());
}

QTEST_MAIN(TestAccess)
#include "test_access.moc"
