// SPDX-License-Identifier: MIT
#include "checkoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Makes the entries a test needs, runs a program in a folder and turns its output into rows that a
// test can compare. runIn() returns the raw bytes in an Outcome, parsed() reads them as text, CSV
// or JSON into rows of the same four fields, and finding() builds an expected row of that shape.
// Output of the wrong form comes back as a row that begins with "unparsed", so a failed comparison
// shows it. An entry that cannot be made ends the program.
void makeFile(const QByteArray &path)
{
    // O_EXCL refuses a name that exists already, so a file left from before is not taken for the
    // new one.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        qFatal("cannot create %s", path.constData());
    ::close(fd);
}

void makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0755) != 0)
        qFatal("cannot create folder %s", path.constData());
}

QByteArray bytes(const QString &text)
{
    return text.toUtf8();
}


namespace {
// A text line: the kind, the length right-aligned in its column, the path, the detail in
// parentheses.
Row textRow(const QString &line)
{
    // "long   12  a/b  (note)" gives long, 12, a/b and note. With no number, the first run of
    // spaces gives back its last two for the gap before the path. The path is matched lazily, or
    // it would swallow the detail.
    static const QRegularExpression form(QStringLiteral("^(\\S+) +(-?\\d+)?  (.+?)(?:  \\((.*)\\))?$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return {QStringLiteral("unparsed"), line};
    return {match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

// A small reader of RFC 4180: fields in quotes may hold commas, doubled quotes and line
// breaks; every record ends in CR LF. Nothing when the text is not of that form.
std::optional<QList<Row>> csvRecords(const QString &text)
{
    QList<Row> records;
    Row record;
    QString field;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] == u'"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                if (text[at] == u'"') {
                    // Of a doubled quote the first is skipped and the second kept: "a""b" in the
                    // text gives a"b. A single quote ends the field.
                    if (at + 1 < text.size() && text[at + 1] == u'"')
                        ++at;
                    else
                        break;
                }
                field += text[at];
            }
            ++at;
        } else {
            // An unquoted field stops at a quote too; neither a comma nor CR LF follows then, and
            // the whole text is refused.
            while (at < text.size() && text[at] != u',' && text[at] != u'\r' && text[at] != u'\n'
                   && text[at] != u'"')
                field += text[at++];
        }
        record.append(std::exchange(field, QString()));
        if (at < text.size() && text[at] == u',') {
            ++at;
        } else if (text.mid(at, 2) == QLatin1String("\r\n")) {
            at += 2;
            records.append(std::exchange(record, Row()));
        } else {
            return std::nullopt;
        }
    }
    // Fields are left over when the last record lacks its CR LF, or when the text ends after a
    // comma.
    if (!record.isEmpty())
        return std::nullopt;
    return records;
}
}

QList<Row> parsed(const QByteArray &out, const QString &format)
{
    const QString text = QString::fromUtf8(out);
    QList<Row> rows;
    if (format == QLatin1String("text")) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            return {{QStringLiteral("unparsed: no final line break")}};
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
            rows.append(textRow(line));
    } else if (format == QLatin1String("csv")) {
        const std::optional<QList<Row>> records = csvRecords(text);
        // The header must match exactly; it is then dropped, so a header alone gives no rows.
        if (!records || records->isEmpty()
            || records->first() != Row{"kind", "length", "path", "detail"})
            return {{QStringLiteral("unparsed csv"), text}};
        rows = records->mid(1);
    } else {
        // Every other format name is read as JSON.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {{QStringLiteral("unparsed json"), error.errorString()}};
        for (const QJsonValue &value : document.array()) {
            const QJsonObject object = value.toObject();
            const QJsonValue length = object.value(QLatin1String("length"));
            // keys() is sorted, so the order in the output does not matter. The optional
            // path_bytes is taken out first; the four other keys must all be there, and no more.
            QStringList keys = object.keys();
            keys.removeOne(QStringLiteral("path_bytes"));
            if (keys != QStringList{"detail", "kind", "length", "path"} || !(length.isNull() || length.isDouble()))
                return {{QStringLiteral("unparsed json object"), QString::fromUtf8(QJsonDocument(object).toJson())}};
            rows.append({object.value(QLatin1String("kind")).toString(),
                         length.isNull() ? QString() : QString::number(length.toInt()),
                         object.value(QLatin1String("path")).toString(),
                         object.value(QLatin1String("detail")).toString()});
        }
    }
    return rows;
}

Row finding(const char *kind, int length, const QString &path, const QString &detail)
{
    return {QLatin1String(kind), length < 0 ? QString() : QString::number(length), path, detail};
}

Outcome runIn(const QStringList &command, const QString &folder, int seconds)
{
    QProcess check;
    check.setWorkingDirectory(folder);
    check.setStandardInputFile(QProcess::nullDevice());
    check.start(command.first(), command.mid(1));
    // The wait also fails when the program could not be started. In each of these cases the output
    // is dropped and the default Outcome returned, with status -1 and finished false.
    if (!check.waitForFinished(seconds * 1000) || check.exitStatus() != QProcess::NormalExit) {
        check.kill();
        check.waitForFinished();
        return {};
    }
    return {check.exitCode(), check.readAllStandardOutput(), check.readAllStandardError(), true};
}

Outcome runIn(const QString &program, const QStringList &arguments, const QString &folder, int seconds)
{
    return runIn(QStringList{program} + arguments, folder, seconds);
}

QHash<QByteArray, QSet<QString>> findingsByPath(const QByteArray &json)
{
    QHash<QByteArray, QSet<QString>> found;
    for (const QJsonValue &finding : QJsonDocument::fromJson(json).array()) {
        const QJsonValue exact = finding[QLatin1String("path_bytes")];
        // Where path_bytes is given, it holds the path in base64 and is preferred to the text.
        const QByteArray path = exact.isUndefined() ? finding[QLatin1String("path")].toString().toUtf8()
                                                    : QByteArray::fromBase64(exact.toString().toLatin1());
        // Cuts the first five bytes without looking at them, so "tree/a/b" is filed under "a/b".
        // Several kinds for one path gather in its set, where a repeated kind counts once.
        found[path.mid(int(qstrlen("tree/")))].insert(finding[QLatin1String("kind")].toString());
    }
    return found;
}
