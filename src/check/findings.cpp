#include "findings.h"

#include "shownname.h"

#include <QJsonDocument>
#include <QJsonArray>

#include <tuple>

QString kindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::LongName:
        return QStringLiteral("long-name");
    case FindingKind::LongPath:
        return QStringLiteral("long-path");
    case FindingKind::Clash:
        return QStringLiteral("clash");
    case FindingKind::BadCharacter:
        return QStringLiteral("bad-character");
    case FindingKind::Undecodable:
        return QStringLiteral("undecodable");
    case FindingKind::Unreadable:
        return QStringLiteral("unreadable");
    }
    Q_UNREACHABLE();
}

bool foundBefore(const Finding &a, const Finding &b)
{
    return std::tie(a.path, a.kind) < std::tie(b.path, b.kind);
}

namespace {
// A field of RFC 4180: in quotes, with its quotes doubled, when it holds a comma, a quote
// or a line break.
QString csvField(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))
        && !field.contains(QLatin1Char('\r')) && !field.contains(QLatin1Char('\n')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A JSON string as Qt writes it. Objects are written by hand, since QJsonObject would put
// their keys into alphabetical order rather than the order of the columns.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString shown(const std::string &bytes)
{
    return showName(bytes).shown;
}

QString line(const Finding &finding, OutputFormat format)
{
    const QString kind = kindName(finding.kind);
    const QString length = finding.length < 0 ? QString() : QString::number(finding.length);
    switch (format) {
    case OutputFormat::Text: {
        QString text = QStringLiteral("%1 %2  %3").arg(kind, -13).arg(length, 6)
                           .arg(shown(finding.path));
        if (!finding.detail.empty())
            text += QStringLiteral("  (%1)").arg(shown(finding.detail));
        return text + QLatin1Char('\n');
    }
    case OutputFormat::Csv:
        return kind + QLatin1Char(',') + length + QLatin1Char(',') + csvField(shown(finding.path))
            + QLatin1Char(',') + csvField(shown(finding.detail)) + QLatin1String("\r\n");
    case OutputFormat::Json:
        return QStringLiteral("{\"kind\":%1,\"length\":%2,\"path\":%3,\"detail\":%4}")
            .arg(jsonString(kind), finding.length < 0 ? QStringLiteral("null") : length,
                 jsonString(shown(finding.path)), jsonString(shown(finding.detail)));
    }
    Q_UNREACHABLE();
}

bool write(std::FILE *out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size());
}
}

bool writeFindings(std::FILE *out, const std::vector<Finding> &findings, OutputFormat format)
{
    bool written = true;
    if (format == OutputFormat::Csv)
        written = write(out, QStringLiteral("kind,length,path,detail\r\n"));
    if (format == OutputFormat::Json)
        written = write(out, QStringLiteral("["));
    for (size_t i = 0; i < findings.size() && written; ++i) {
        QString text = line(findings[i], format);
        if (format == OutputFormat::Json)
            text.prepend(QLatin1String(i == 0 ? "\n" : ",\n"));
        written = write(out, text);
    }
    if (format == OutputFormat::Json && written)
        written = write(out, QLatin1String(findings.empty() ? "]\n" : "\n]\n"));
    return std::fflush(out) == 0 && written && !std::ferror(out);
}
