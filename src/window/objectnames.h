// SPDX-License-Identifier: MIT
#pragma once
// The names by which the window and its controls are known outside the code that makes them:
// their objectName, which tests, benchmarks, scripts and assistive technology look them up by.
// They keep the names that users' scripts already know, so none of them may change.

#include <QLatin1StringView>

namespace ObjectNames {
inline constexpr QLatin1StringView window("Searcher");
inline constexpr QLatin1StringView save("Command1");
inline constexpr QLatin1StringView drives("Drive1");
inline constexpr QLatin1StringView folders("Dir1");
inline constexpr QLatin1StringView longNames("List1");
inline constexpr QLatin1StringView nameEdit("Text1");
inline constexpr QLatin1StringView addPaths("Command2");
inline constexpr QLatin1StringView delPaths("Command3");
inline constexpr QLatin1StringView fileFrame("Picture1");
inline constexpr QLatin1StringView files("File1");
inline constexpr QLatin1StringView lengthItem("LengthMnu");
inline constexpr QLatin1StringView exitItem("exit");
inline constexpr QLatin1StringView helpItem("help");
inline constexpr QLatin1StringView entryMenu("List1Menu");
inline constexpr QLatin1StringView suggestItem("SuggestMnu");
}
