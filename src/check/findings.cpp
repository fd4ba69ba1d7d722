#include "findings.h"

#include "shownname.h"

#include <QByteArray>

#include <algorithm>
#include <array>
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

QString grouped(std::uint64_t n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

void appendCsvField(std::string &out, const std::string &field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(std::string &out, const std::string &text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

namespace {
const char *kindText(FindingKind kind)
{
    static const std::array<QByteArray, findingKindCount> texts = [] {
        std::array<QByteArray, findingKindCount> all;
        for (int kind = 0; kind < findingKindCount; ++kind)
            all[size_t(kind)] = kindName(FindingKind(kind)).toLatin1();
        return all;
    }();
    return texts[size_t(kind)].constData();
}

void appendLine(std::string &out, const Finding &finding, OutputFormat format)
{
    const char *kind = kindText(finding.kind);
    const std::string length = finding.length < 0 ? std::string() : std::to_string(finding.length);
    const std::string path = shownName(finding.path);
    const std::string detail = shownName(finding.detail);
    switch (format) {
    case OutputFormat::Text: {
        // The kind and the length in columns of their own, the length on the right.
        const size_t kindEnd = out.size() + 14;
        out += kind;
        out.resize(std::max(out.size(), kindEnd), ' ');
        out.append(std::max<size_t>(length.size(), 6) - length.size(), ' ');
        out += length;
        out += "  ";
        out += path;
        if (!detail.empty())
            out += "  (" + detail + ')';
        out += '\n';
        return;
    }
    case OutputFormat::Csv:
        out += kind;
        out += ',' + length + ',';
        appendCsvField(out, path);
        out += ',';
        appendCsvField(out, detail);
        out += "\r\n";
        return;
    case OutputFormat::Json:
        out += "{\"kind\":\"";
        out += kind;
        out += "\",\"length\":" + (length.empty() ? std::string("null") : length) + ",\"path\":";
        appendJsonString(out, path);
        out += ",\"detail\":";
        appendJsonString(out, detail);
        out += '}';
        return;
    }
}
}

bool writeFindings(std::FILE *out, const std::vector<Finding> &findings, OutputFormat format)
{
    std::string text;
    bool written = true;
    const auto flush = [&] {
        written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        text.clear();
    };
    if (format == OutputFormat::Csv)
        text += "kind,length,path,detail\r\n";
    if (format == OutputFormat::Json)
        text += '[';
    for (size_t i = 0; i < findings.size(); ++i) {
        if (format == OutputFormat::Json)
            text += i == 0 ? "\n" : ",\n";
        appendLine(text, findings[i], format);
        if (text.size() > 64 * 1024)
            flush();
    }
    if (format == OutputFormat::Json)
        text += findings.empty() ? "]\n" : "\n]\n";
    flush();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}
