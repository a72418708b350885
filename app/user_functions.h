// The two user functions the bench registers, written in x87 assembly with
// this host's convention: return address at [rsp], doubles from [rsp+8] on,
// the first at the lowest address; result left in ST(0) at full precision.
#pragma once

extern "C" {
void LorzFn();  // 1 / (x*x + 1), one argument
void SumFn();   // (a + b) + c, three arguments
}
