// The class library's FloatToStr: general format with 15 significant digits.
#pragma once

#include <cstddef>

enum : size_t { kFloatTextSize = 32 };  // the longest result text and its zero

// Writes the text of value into out (kFloatTextSize bytes), with the decimal
// separator given (the user's regional setting).
void FloatToStr(double value, char separator, char* out);

// The decimal separator of the user's regional settings (LC_NUMERIC of the
// environment), read without changing the process's locale.
char UserDecimalSeparator();
