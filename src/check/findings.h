#pragma once
// What the tree checker finds, and the forms in which it writes its findings.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class FindingKind
{
    LongName,
    LongPath,
    Clash,
    BadCharacter,
    Undecodable,
    Unreadable,
};
constexpr int findingKindCount = 6;

// The kind as the output names it: "long-name", "long-path", "clash", ...
QString kindName(FindingKind kind);

// One finding. Path and detail are bytes as the file system gave them, shown only when
// written, and kept by the check that found them, as long as it lives: a finding costs little
// more than its path.
struct Finding
{
    std::string_view path;   // FOLDER followed by the path inside it
    FindingKind kind;
    int length;              // the counted length, or -1 where none applies
    std::string_view detail; // the clash's other names with / between them, the bad characters
                             // with spaces between them, the decoded name, or the reason
};

// By path, byte for byte, then by kind: the same order on every run.
bool foundBefore(const Finding &a, const Finding &b);

enum class OutputFormat
{
    Text,
    Csv,
    Json,
};

// Writes the sorted findings in one of the formats. False when the output fails.
bool writeFindings(std::FILE *out, const std::vector<Finding> &findings, OutputFormat format);

// A number for one line on a terminal: "1,234,567".
QString grouped(std::uint64_t n);

// A field of RFC 4180: in quotes, with its quotes doubled, when it holds a comma, a quote or a
// line break.
void appendCsvField(std::string &out, const std::string &field);
// A JSON string. The shown forms hold no control character, so only the quote and the
// backslash need escaping.
void appendJsonString(std::string &out, const std::string &text);
