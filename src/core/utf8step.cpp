// SPDX-License-Identifier: MIT
#include "utf8step.h"

// The bounds of the second byte of a sequence depend on its first, so that every character
// has one form only and none is a surrogate.
Utf8Step utf8StepAt(std::string_view name, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80)
        return {lead, 1, true, false};
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    } else {
        return {};
    }
    char32_t character = lead & (0x7f >> length);
    int taken = 1;
    for (; taken < length && at + std::size_t(taken) < name.size(); ++taken) {
        const auto next = static_cast<unsigned char>(name[at + std::size_t(taken)]);
        if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xbf))
            return {};
        character = character << 6 | (next & 0x3f);
    }
    if (taken < length)
        return {0, 1, false, true};
    return {character, length, true, false};
}
