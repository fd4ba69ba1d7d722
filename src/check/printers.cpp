// SPDX-License-Identifier: MIT
#include "printers.h"

#include "numbers.h"

#include "core/shownname.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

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

std::string lengthText(const Finding &finding)
{
    return finding.length < 0 ? std::string() : std::to_string(finding.length);
}

// The kind and the length in columns of their own, the length on the right, then the path
// and the detail in parentheses.
class TextPrinter final : public FindingPrinter
{
public:
    using FindingPrinter::FindingPrinter;
    void write(const Finding &finding, const FindingPath &path) override
    {
        const std::string length = lengthText(finding);
        const size_t kindEnd = text.size() + 14;
        text += kindText(finding.kind);
        text.resize(std::max(text.size(), kindEnd), ' ');
        text.append(std::max<size_t>(length.size(), 6) - length.size(), ' ');
        text += length;
        text += "  ";
        append(path.shown);
        if (!finding.detail.empty()) {
            text += "  (";
            appendShown(text, finding.detail);
            text += ')';
        }
        text += '\n';
        flushWhenLarge();
    }
};

// RFC 4180, with a field that a spreadsheet would take for a formula made plain text.
class CsvPrinter final : public FindingPrinter
{
public:
    explicit CsvPrinter(std::FILE *out) : FindingPrinter(out) { text += "kind,length,path,detail\r\n"; }
    void write(const Finding &finding, const FindingPath &path) override
    {
        text += kindText(finding.kind);
        text += ',' + lengthText(finding) + ',';
        appendField(path.shown);
        text += ',';
        appendField(showsAsItIs(finding.detail) ? finding.detail : shownName(finding.detail));
        text += "\r\n";
        flushWhenLarge();
    }

private:
    // A field that begins with = + - @, a tab or a carriage return gets a leading ', as the
    // usual advice for CSV files that a spreadsheet opens has it. A field in quotes, with its
    // quotes doubled, when it holds a comma, a quote or a line break.
    void appendField(std::string_view field)
    {
        const bool formula = !field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos;
        const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos;
        if (quoted)
            text += '"';
        if (formula)
            text += '\'';
        for (char c : field) {
            if (c == '"')
                text += '"';
            text += c;
        }
        if (quoted)
            text += '"';
    }
};

// An array of objects, one a line. A path whose shown form is not its bytes has the bytes as
// well, in base64, for a script that opens the file.
class JsonPrinter final : public FindingPrinter
{
public:
    explicit JsonPrinter(std::FILE *out) : FindingPrinter(out) { text += '['; }
    void write(const Finding &finding, const FindingPath &path) override
    {
        text += first ? "\n" : ",\n";
        first = false;
        const std::string length = lengthText(finding);
        text += "{\"kind\":\"";
        text += kindText(finding.kind);
        text += "\",\"length\":" + (length.empty() ? std::string("null") : length) + ",\"path\":";
        appendString(path.shown);
        if (path.shown != path.bytes) {
            text += ",\"path_bytes\":\"";
            text += QByteArray::fromRawData(path.bytes.data(), qsizetype(path.bytes.size())).toBase64().toStdString();
            text += '"';
        }
        text += ",\"detail\":";
        appendString(showsAsItIs(finding.detail) ? finding.detail : shownName(finding.detail));
        text += '}';
        flushWhenLarge();
    }

private:
    void end() override { text += first ? "]\n" : "\n]\n"; }
    // The shown forms hold no control character, so only the quote and the backslash need
    // escaping.
    void appendString(std::string_view string)
    {
        text += '"';
        for (char c : string) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }

    bool first = true;
};
}

std::unique_ptr<FindingPrinter> FindingPrinter::forFormat(OutputFormat format, std::FILE *out)
{
    switch (format) {
    case OutputFormat::Text:
        return std::make_unique<TextPrinter>(out);
    case OutputFormat::Csv:
        return std::make_unique<CsvPrinter>(out);
    case OutputFormat::Json:
        return std::make_unique<JsonPrinter>(out);
    }
    Q_UNREACHABLE();
}

void FindingPrinter::flushWhenLarge()
{
    if (text.size() > 64 * 1024)
        flush();
}

void FindingPrinter::append(std::string_view large)
{
    // A path of a deep tree is written as it is, not copied first.
    if (large.size() < 4096) {
        text += large;
        return;
    }
    flush();
    written = written && std::fwrite(large.data(), 1, large.size(), out) == large.size();
}

void FindingPrinter::flush()
{
    written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
}

bool FindingPrinter::finish()
{
    end();
    flush();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

QString summary(std::uint64_t entries, const KindCounts &counts, double seconds)
{
    QStringList found;
    for (int kind = 0; kind < findingKindCount; ++kind) {
        if (counts[size_t(kind)] > 0)
            found.append(grouped(counts[size_t(kind)]) + QLatin1Char(' ') + kindName(FindingKind(kind)));
    }
    return QStringLiteral("brevitool-check: %1 checked, %2 in %3 s")
        .arg(counted(entries, "entry", "entries"), found.isEmpty() ? QStringLiteral("nothing found") : found.join(QLatin1String(", ")),
             QString::number(seconds, 'f', 2));
}
