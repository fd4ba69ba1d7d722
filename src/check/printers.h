// SPDX-License-Identifier: MIT
#pragma once
// The forms in which the tree checker writes its findings, one printer each, with the texts
// of the findings they take, and the summary.

#include "findings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A finding's path and detail as written, made as the findings are written in order: each
// name is shown once for all the findings below it, and a detail once for the findings in a
// row that have it.
struct FindingText
{
    std::string pathBytes;   // FOLDER followed by the path inside it, as the file system has
                             // it, where asked for
    std::string path;        // the same as shownName() shows it
    std::string_view detail; // the detail as shownName() shows it
};

// The texts of findings taken in output order from any one on, as they are written: from one
// finding to the next, only the names below the folder that both paths share are made again.
class FindingTexts
{
public:
    // The shown paths, and their bytes too where `withBytes`: most printers show no bytes.
    explicit FindingTexts(bool withBytes) : withBytes(withBytes) {}

    // Valid until the next call.
    const FindingText &textOf(const Finding &finding);

private:
    void moveTo(const WalkedFolder *folder);
    void append(std::string_view name);

    struct Level
    {
        const WalkedFolder *folder;
        std::size_t bytes, shown; // the path's lengths up to this folder
    };
    std::vector<Level> levels; // the folders of the path, FOLDER first
    std::vector<const WalkedFolder *> onTheWay;
    FindingText text;
    const bool withBytes;
    // What the text was made of last: the findings of one entry share its name's bytes, and
    // those of a folder mostly a few details.
    const Finding *last = nullptr;
    std::string shownDetail; // the last detail where it is not shown as it is
};

enum class OutputFormat
{
    Text,
    Csv,
    Json,
};

// Formats findings in one format. It keeps no state of its own, so that threads may share it.
class FindingPrinter
{
public:
    static std::unique_ptr<FindingPrinter> forFormat(OutputFormat format);
    virtual ~FindingPrinter() = default;

    // What comes before the first finding, and after the last.
    virtual std::string head() const { return {}; }
    virtual std::string tail([[maybe_unused]] bool anyFound) const { return {}; }
    // Whether append() asks for the bytes of the path as well as its shown form.
    virtual bool showsPathBytes() const { return false; }
    // Appends one finding; `first` for the first of the whole output.
    virtual void append(std::string &text, const Finding &finding, const FindingText &shown, bool first) const = 0;
};

// Writes the findings, taken in `order`, to `out`: with more than one thread, formatted in
// runs of their own on up to `threads` threads, a run a thread and two more ahead of the
// output at most, and written in order. False when writing failed.
bool printFindings(std::FILE *out, const FindingPrinter &printer, const FindingList &findings,
                   const std::vector<std::uint32_t> &order, int threads);

// How many findings of each kind there were, for the summary.
using KindCounts = std::array<std::uint64_t, findingKindCount>;

// The line that sums up a check: "brevitool-check: 1,234 entries checked, 3 long-name in 0.12 s"
// ("1 entry checked").
QString summary(std::uint64_t entries, const KindCounts &counts, double seconds);
