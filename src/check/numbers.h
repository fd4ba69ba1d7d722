// SPDX-License-Identifier: MIT
#pragma once
// Numbers as brevitool-check writes them on a terminal, for its findings and its plans alike.

#include <QString>

#include <cstdint>

// A number for one line on a terminal: "1,234,567".
QString grouped(std::uint64_t n);
// A number and what it counts: "1 entry", "1,234 entries".
QString counted(std::uint64_t n, const char *one, const char *many);
