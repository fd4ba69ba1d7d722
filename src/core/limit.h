// SPDX-License-Identifier: MIT
#pragma once
// The limit dialog's reply as a number.

#include <QString>

#include <optional>

// The reply of the limit dialog as a 16-bit signed limit: blanks around it, an optional sign,
// an optional fraction after a point, rounded half to even. Nothing for an empty reply, a text
// that is no number, or a number outside -32768..32767.
std::optional<qint16> parseNameLimit(const QString &reply);
