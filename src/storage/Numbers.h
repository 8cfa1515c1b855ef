#pragma once
// Numbers as the editor reads, rounds and writes them everywhere: never by the locale.

#include <QString>
#include <cstdint>

// Nearest whole number, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double v);
// RoundHalfEven clamped into the 32-bit range (NaN gives 0).
int32_t RoundToInt32(double v);
// v rounded to the given number of decimals, ties to even on the decimal digit.
double RoundDecimalsHalfEven(double v, int decimals);

// The leading number of a text: blanks, tabs and line feeds are skipped wherever
// they stand, an optional sign, digits with "." as the decimal point and an optional
// exponent (E or D); "&H" and "&O" prefixes read hexadecimal and octal whole numbers.
// Reading stops at the first character that cannot continue the number; a text with
// no leading number gives 0. Never NaN; an exponent past double's range gives +-inf.
double Val(const QString& text);

// Shortest decimal text of v with "." as the point, no leading blank and no zero
// before the point below 1 (0.05 -> ".05", -0.5 -> "-.5", 3 -> "3").
QString NumText(double v);

// Seconds as [h:][mm:]ss.ff, ".00" left off for whole seconds; "Error" when the hours
// do not fit 32-bit arithmetic.
QString SecondsToTimeText(float seconds);
// Reads h:m:s, m:s or s (each part by Val); 0 for an empty text.
float TimeTextToSeconds(const QString& text);
