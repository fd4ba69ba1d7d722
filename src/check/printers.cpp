// SPDX-License-Identifier: MIT
#include "printers.h"

#include "numbers.h"

#include "core/nativenames.h"
#include "core/shownname.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// Appends the bytes as shownName() shows them, without a copy of their own where they show as
// they are.
void appendShown(std::string &text, std::string_view bytes)
{
    if (showsAsItIs(bytes))
        text += bytes;
    else
        text += shownName(bytes);
}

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
    void append(std::string &text, const Finding &finding, const FindingText &shown, bool) const override
    {
        const std::string length = lengthText(finding);
        const size_t kindEnd = text.size() + 14;
        text += kindText(finding.kind);
        text.resize(std::max(text.size(), kindEnd), ' ');
        text.append(std::max<size_t>(length.size(), 6) - length.size(), ' ');
        text += length;
        text += "  ";
        text += shown.path;
        if (!shown.detail.empty()) {
            text += "  (";
            text += shown.detail;
            text += ')';
        }
        text += '\n';
    }
};

// RFC 4180, with a field that a spreadsheet would take for a formula made plain text.
class CsvPrinter final : public FindingPrinter
{
public:
    std::string head() const override { return "kind,length,path,detail\r\n"; }
    void append(std::string &text, const Finding &finding, const FindingText &shown, bool) const override
    {
        text += kindText(finding.kind);
        text += ',' + lengthText(finding) + ',';
        appendField(text, shown.path);
        text += ',';
        appendField(text, shown.detail);
        text += "\r\n";
    }

private:
    // A field that begins with = + - @, a tab or a carriage return gets a leading ', as the
    // usual advice for CSV files that a spreadsheet opens has it. A field in quotes, with its
    // quotes doubled, when it holds a comma, a quote or a line break.
    static void appendField(std::string &text, std::string_view field)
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
    std::string head() const override { return "["; }
    std::string tail(bool anyFound) const override { return anyFound ? "\n]\n" : "]\n"; }
    bool showsPathBytes() const override { return true; }
    void append(std::string &text, const Finding &finding, const FindingText &shown, bool first) const override
    {
        text += first ? "\n" : ",\n";
        const std::string length = lengthText(finding);
        text += "{\"kind\":\"";
        text += kindText(finding.kind);
        text += "\",\"length\":" + (length.empty() ? std::string("null") : length) + ",\"path\":";
        appendString(text, shown.path);
        if (shown.path != shown.pathBytes) {
            text += ",\"path_bytes\":\"";
            text += QByteArray::fromRawData(shown.pathBytes.data(), qsizetype(shown.pathBytes.size())).toBase64().toStdString();
            text += '"';
        }
        text += ",\"detail\":";
        appendString(text, shown.detail);
        text += '}';
    }

private:
    // The shown forms hold no control character, so only the quote and the backslash need
    // escaping.
    static void appendString(std::string &text, std::string_view string)
    {
        text += '"';
        for (char c : string) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
};
}

std::unique_ptr<FindingPrinter> FindingPrinter::forFormat(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Text:
        return std::make_unique<TextPrinter>();
    case OutputFormat::Csv:
        return std::make_unique<CsvPrinter>();
    case OutputFormat::Json:
        return std::make_unique<JsonPrinter>();
    }
    Q_UNREACHABLE();
}

const FindingText &FindingTexts::textOf(const Finding &finding)
{
    const auto same = [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); };
    if (!last || last->folder != finding.folder || !same(last->name, finding.name)) {
        moveTo(finding.folder);
        if (!finding.name.empty())
            append(finding.name);
    }
    if (!last || !same(last->detail, finding.detail)) {
        if (showsAsItIs(finding.detail)) {
            text.detail = finding.detail;
        } else {
            shownDetail = shownName(finding.detail);
            text.detail = shownDetail;
        }
    }
    last = &finding;
    return text;
}

// The shown path ends in a separator where the bytes do, so that it needs no bytes to tell
// whether the name needs one: the names hold none, and shownName() ends no escape with one.
void FindingTexts::append(std::string_view name)
{
    if (withBytes)
        appendNativeName(text.pathBytes, name);
    if (text.path.empty() || text.path.back() != '/')
        text.path += '/';
    appendShown(text.path, name);
}

void FindingTexts::moveTo(const WalkedFolder *folder)
{
    if (!levels.empty() && levels.back().folder == folder) {
        text.pathBytes.resize(levels.back().bytes);
        text.path.resize(levels.back().shown);
        return;
    }
    // Up from the folder to the first one the path holds already, then down again from there.
    onTheWay.clear();
    const WalkedFolder *at = folder;
    for (; at; at = at->parent.get()) {
        if (std::size_t(at->depth) < levels.size() && levels[std::size_t(at->depth)].folder == at)
            break;
        onTheWay.push_back(at);
    }
    levels.resize(at ? std::size_t(at->depth) + 1 : 0);
    text.pathBytes.resize(levels.empty() ? 0 : levels.back().bytes);
    text.path.resize(levels.empty() ? 0 : levels.back().shown);
    for (auto down = onTheWay.rbegin(); down != onTheWay.rend(); ++down) {
        if ((*down)->parent) {
            append((*down)->name);
        } else {
            text.pathBytes = withBytes ? (*down)->name : std::string();
            text.path = shownName((*down)->name);
        }
        levels.push_back({*down, text.pathBytes.size(), text.path.size()});
    }
}

namespace {
// About how much text a run of findings makes: enough that handing it from one thread to
// another costs little beside it, little enough that the runs formatted ahead of the output
// stay small.
constexpr std::size_t runBytes = 128 * 1024;

struct Run
{
    std::size_t first, end; // places in the order
    std::size_t estimate;   // of its text
};

// The findings in order cut into runs by an estimate of their text (a name shown with escapes
// takes up to four times its bytes), so that a deep tree's long paths make short runs. None
// on a tree so deep that making each run's first path from the names up to FOLDER, one
// folder after the other, costs more than the run's text: one thread writes all, as it goes.
std::vector<Run> runsOf(const FindingList &findings, const std::vector<std::uint32_t> &order)
{
    constexpr int deepest = 256;
    std::vector<Run> runs;
    std::size_t first = 0, estimate = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const Finding &finding = findings[order[at]];
        if (finding.folder->depth > deepest)
            return {};
        estimate += 32 + finding.folder->measure.units + finding.name.size() + finding.detail.size();
        if (estimate >= runBytes) {
            runs.push_back({first, at + 1, estimate});
            first = at + 1;
            estimate = 0;
        }
    }
    if (first < order.size())
        runs.push_back({first, order.size(), estimate});
    return runs;
}

// Writes text to a file, remembering whether all of it went.
struct Output
{
    std::FILE *out;
    bool written = true;
    void write(const std::string &text)
    {
        written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    }
};

// One run's text, its paths made from its first finding's folder on.
std::string runText(const FindingPrinter &printer, const FindingList &findings,
                    const std::vector<std::uint32_t> &order, Run run)
{
    FindingTexts texts(printer.showsPathBytes());
    std::string text;
    // Room for it at once, with some for escapes and FOLDER: a text grown by doubling would
    // leave the threads' heaps holding what it outgrew.
    text.reserve(2 * run.estimate);
    for (std::size_t at = run.first; at < run.end; ++at) {
        const Finding &finding = findings[order[at]];
        printer.append(text, finding, texts.textOf(finding), at == 0);
    }
    return text;
}

void writeOnOneThread(Output &output, const FindingPrinter &printer, const FindingList &findings,
                      const std::vector<std::uint32_t> &order)
{
    FindingTexts texts(printer.showsPathBytes());
    std::string text;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const Finding &finding = findings[order[at]];
        printer.append(text, finding, texts.textOf(finding), at == 0);
        if (text.size() > 64 * 1024) {
            output.write(text);
            text.clear();
        }
    }
    output.write(text);
}

// The runs formatted on threads, each taking the next run as long as it is at most `window`
// runs ahead of the one written next (one run a thread, and two waiting for their turn);
// this thread writes each run's text when its turn comes.
void writeInRuns(Output &output, const FindingPrinter &printer, const FindingList &findings,
                 const std::vector<std::uint32_t> &order, const std::vector<Run> &runs, int threads)
{
    const std::size_t window = std::size_t(threads) + 2;
    std::vector<std::string> texts(window);
    std::vector<bool> ready(window);
    std::size_t nextToFormat = 0, nextToWrite = 0;
    std::mutex mutex;
    std::condition_variable formatted, taken;
    const auto formatRuns = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            taken.wait(lock, [&] { return nextToFormat == runs.size() || nextToFormat < nextToWrite + window; });
            if (nextToFormat == runs.size())
                return;
            const std::size_t run = nextToFormat++;
            lock.unlock();
            std::string text = runText(printer, findings, order, runs[run]);
            lock.lock();
            texts[run % window] = std::move(text);
            ready[run % window] = true;
            formatted.notify_one();
        }
    };
    std::vector<std::thread> formatters;
    for (std::size_t thread = 0; thread < std::min(std::size_t(threads), runs.size()); ++thread)
        formatters.emplace_back(formatRuns);
    for (std::size_t run = 0; run < runs.size(); ++run) {
        std::unique_lock<std::mutex> lock(mutex);
        formatted.wait(lock, [&] { return bool(ready[run % window]); });
        const std::string text = std::move(texts[run % window]);
        ready[run % window] = false;
        nextToWrite = run + 1;
        lock.unlock();
        taken.notify_one();
        output.write(text);
    }
    taken.notify_all(); // a formatter may still wait to see that every run is taken
    for (std::thread &formatter : formatters)
        formatter.join();
}
}

bool printFindings(std::FILE *out, const FindingPrinter &printer, const FindingList &findings,
                   const std::vector<std::uint32_t> &order, int threads)
{
    Output output{out};
    output.write(printer.head());
    const std::vector<Run> runs = threads > 1 ? runsOf(findings, order) : std::vector<Run>();
    if (runs.empty())
        writeOnOneThread(output, printer, findings, order);
    else
        writeInRuns(output, printer, findings, order, runs, threads);
    output.write(printer.tail(!order.empty()));
    return std::fflush(out) == 0 && output.written && !std::ferror(out);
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
