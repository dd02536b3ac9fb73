// Text in a fixed 64-character field.
#pragma once

#include <cstddef>

namespace qelmar {

// Copies text into the field (at most 63 characters and a zero); null text leaves it.
inline void CopyMessageText(char (&field)[64], const char* text)
{
    if (!text)
        return;
    size_t i = 0;
    for (; i < 63 && text[i]; ++i)
        field[i] = text[i];
    field[i] = 0;
}

}  // namespace qelmar
