// Checks what every compiled routine must satisfy, read from its bytes alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// code is the whole code buffer (offset 0 the nop); result the cell the
// routine was compiled to store into.
::testing::AssertionResult IsSoundRoutine(const uint8_t* code, const double* result);

// Bytes from offset 1 up to and including the C3 (0 when there is none).
int RoutineLength(const uint8_t* code);
