// The constants of the quick exponential, shared by its scalar and vector
// forms (exponential_bound.md derives them and their error bounds).
//
// e^x = 2^M * 2^(j/N) * e^r, with n = round(x * N / ln 2), M = floor(n / N),
// j = n - M N, and r = x - n ln2 / N, |r| <= 0.0013539.
#pragma once

namespace exponential_reduction {

constexpr int tableBits = 8;
constexpr int tableSize = 1 << tableBits;  // N

constexpr double nOverLn2 = 0x1.71547652b82fep+8;  // N / ln 2, rounded
// 1.5 * 2^52: adding it rounds a double below 2^51 to a whole number, which
// then sits in the low bits of the sum's representation.
constexpr double roundingShifter = 0x1.8p52;
// ln 2 / N = ln2High + ln2Middle + ln2Low. The first two have 34 significant
// bits, so n times either is exact for |n| < 2^19.
constexpr double ln2High = 0x1.62e42fef80000p-9;
constexpr double ln2Middle = 0x1.1cf79abc80000p-44;
constexpr double ln2Low = 0x1.e3b39803f2f6bp-80;
// ln 2 / N = ln2Rounded + ln2Rest to 2^-117, for the form with a fused
// multiply-add, where x - n ln2Rounded is exact in one operation.
constexpr double ln2Rounded = 0x1.62e42fefa39efp-9;
constexpr double ln2Rest = 0x1.abc9e3b39803fp-64;

// 1/k!, rounded, for the terms r^3 .. r^6 of e^r.
constexpr double inverseFactorial3 = 0x1.5555555555555p-3;
constexpr double inverseFactorial4 = 0x1.5555555555555p-5;
constexpr double inverseFactorial5 = 0x1.1111111111111p-7;
constexpr double inverseFactorial6 = 0x1.6c16c16c16c17p-10;

// Proven bounds, including the rounding of the tests themselves: on the
// distance of e^x / 2^M (< 2) from its double-double value, of
// e^(2x) / 2^(2M) (< 4) from the square of that, and on the relative error
// of the value once normalised.
constexpr double valueMargin = 0x1p-77;
constexpr double squareMargin = 0x1p-75;
constexpr double errorBound = 0x1p-78;

// Arguments whose results are normal doubles with M in the range where 2^M is
// one: the quick path proper. Below them lies the subnormal range, where the
// result is rounded to a multiple of 2^-1074.
constexpr double normalLowest = -707.0;
constexpr double normalHighest = 709.0;
// Where e^(2x), from the square of e^x's value, is a normal double times a
// power of two that is one too.
constexpr double squareLowest = -353.5;
constexpr double squareHighest = 354.0;
// e^x < 2^-1075 here, which rounds to 0.
constexpr double zeroBelow = -745.2;
// e^x > the largest double plus half its ulp here, which rounds to infinity.
constexpr double infinityAbove = 709.79;

// The table of 2^(j/N), j = 0 .. N - 1, as pairs high, low with
// |high + low - 2^(j/N)| <= 2^-105.9 * 2^(j/N).
struct Table {
  alignas(64) double entries[2 * tableSize];
};

// Built once, by the exact evaluation, on first use.
const Table& table();

}  // namespace exponential_reduction
