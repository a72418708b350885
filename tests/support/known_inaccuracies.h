// The built-ins' inaccuracies that are known and waiting for their rewrite:
// the one list the value checks consult. A case whose exact evaluation calls
// a built-in with an argument listed here is skipped, never reported. When a
// built-in is rewritten, its rows go; the list is meant to end up empty.
#pragma once

#include <mpfr.h>

// The description of the first known inaccuracy that a call of name (any
// case) with these operands touches, or nullptr when it touches none.
const char* KnownInaccuracyOf(const char* name, const mpfr_t* operands, int count);
