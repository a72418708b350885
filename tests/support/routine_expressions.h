// Expressions whose routines the reference checks compile: every built-in,
// integer and real powers, user-function calls with variable, constant and
// computed arguments, and trees deep enough to fill the x87 stack. Each is
// marked by how an emulated x87 reproduces it (see unicorn_test.cpp).
#pragma once

enum class Emulated {
  kExact,           // only + - * /, fsqrt, frndint and kin: same bits
  kTranscendental,  // f2xm1, fyl2x, fpatan, fptan, fsin, fcos: within a tolerance
};

struct RoutineExpression {
  const char* text;
  Emulated emulated;
};

// Run with x = 1 and y = 2 and the bench's user functions Lorz and Sum.
inline constexpr RoutineExpression kRoutineExpressions[] = {
    // arithmetic, each operand form
    {"x+2.5", Emulated::kExact},
    {"x-y*3", Emulated::kExact},
    {"2.5-x", Emulated::kExact},
    {"1/x+y/3", Emulated::kExact},
    {"(x+1)/(y-4)", Emulated::kExact},
    {"(x+y)*(x-y)-(x*y)/(x+3)", Emulated::kExact},
    {"-x", Emulated::kExact},
    {"-(x+y)*-(y-0.1)", Emulated::kExact},
    {"2.5", Emulated::kExact},
    {"1", Emulated::kExact},
    {"0.1+0.2", Emulated::kExact},
    // powers: integer exponents by squaring, the others through pow
    {"x^2", Emulated::kExact},
    {"y^3", Emulated::kExact},
    {"(x+y)^5", Emulated::kExact},
    {"(y+0.5)^13", Emulated::kExact},
    {"y^-2", Emulated::kExact},
    {"(x+1)^0", Emulated::kExact},
    {"2^3^2", Emulated::kExact},
    {"y^0.5", Emulated::kTranscendental},
    {"pow(y,10)", Emulated::kExact},
    {"pow(-y,3)", Emulated::kExact},
    {"pow(y,x/3)", Emulated::kTranscendental},
    // the built-ins that are one instruction or exact arithmetic
    {"sqrt(x*x+y*y)", Emulated::kExact},
    {"sqr(y+0.1)", Emulated::kExact},
    {"abs(x-y)", Emulated::kExact},
    {"neg(y)", Emulated::kExact},
    {"sign(x-y)+sign(y)+sign(x-x)", Emulated::kExact},
    {"round(y*1.25)+round(-2.5)", Emulated::kExact},
    {"trunc(-y*1.3)+floor(-y*1.3)+ceil(-y*1.3)", Emulated::kExact},
    {"frac(y*1.3)", Emulated::kExact},
    {"recip(y+1)", Emulated::kExact},
    {"deg(y)", Emulated::kExact},
    {"rad(y*45)", Emulated::kExact},
    {"min(x,y)*max(x,y)", Emulated::kExact},
    {"max(min(x,y*0.3),0.4)", Emulated::kExact},
    // the transcendental built-ins
    {"sin(2*x)+cos(y)", Emulated::kTranscendental},
    {"sin(1e22)+cos(y*1e300)+tan(-x*2^40)", Emulated::kTranscendental},  // reduced by the bits of 2/pi
    {"tan(y/3)", Emulated::kTranscendental},
    {"cot(y/3)", Emulated::kTranscendental},
    {"asin(x/3)+acos(y/3)", Emulated::kTranscendental},
    {"atan(y)", Emulated::kTranscendental},
    {"atan2(y,x+3)", Emulated::kTranscendental},
    {"sinh(y)+cosh(x)", Emulated::kTranscendental},
    {"tanh(y/3)", Emulated::kTranscendental},
    {"exp(x)-abs(y)", Emulated::kTranscendental},
    {"exp2(y+0.3)+exp10(x/2)", Emulated::kTranscendental},
    {"ln(y)+log10(y*5)+log2(y*3)", Emulated::kTranscendental},
    {"asinh(y)+acosh(y)", Emulated::kTranscendental},
    {"atanh(x/3)", Emulated::kTranscendental},
    {"cbrt(y*4)", Emulated::kTranscendental},
    {"sinh(y*20)/cosh(x*40)+exp10(y*1.5)+cbrt(y*4e6)+exp10(25)", Emulated::kTranscendental},
    // ln next to 1, a base beyond 2^512, a cube root scaled past a single's
    // exponents, and atan2 in the second quadrant
    {"ln(1+x/1000)*atan2(y,-x-2)", Emulated::kTranscendental},
    {"pow(y*1e200,1.5)/cbrt(-y*1e200)", Emulated::kTranscendental},
    // user functions: variable, constant and computed arguments, nested calls
    {"Lorz(x)", Emulated::kExact},
    {"Lorz(2.5)", Emulated::kExact},
    {"Lorz(y)/3", Emulated::kExact},
    {"Sum(x,y,3)", Emulated::kExact},
    {"Sum(x*2,y-1,x/y)", Emulated::kExact},
    {"Sum(Lorz(x),2*y,x^2)", Emulated::kExact},
    {"x+y*Lorz(Lorz(y+1))", Emulated::kExact},
    {"sin(2*x)+Lorz(y)/3", Emulated::kTranscendental},
    // deep trees: every x87 register in use
    {"1/(1+x*(2+y*(3+x*(4+y))))", Emulated::kExact},
    {"(x+y)*((x-y)*((x+2)*((y+3)*((x+4)*((y+5)*((x+6)*(y+7)))))))", Emulated::kExact},
    {"((x+1)*(y+2)+(x+3)*(y+4))*((x+5)*(y+6)+(x+7)*(y+8))", Emulated::kExact},
    {"pow(min(x,2),max(y,3))", Emulated::kExact},
    {"sqrt(abs(sin(x)*cos(y)-tan(x/y)))", Emulated::kTranscendental},
};
