// One decimal separator for every number shown for a result: the result text
// takes the user's separator from FloatToStr, and the other texts (the exact
// line, the loop ticks, the listing's values), written with '.', are given
// the same one here.
#pragma once

// Replaces the decimal point of each number in text, a '.' right after a
// digit, by separator. Nothing else in those texts has a '.' after a digit:
// names hold no '.'.
void UseDecimalSeparator(char* text, char separator);
