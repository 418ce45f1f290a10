// The extender's own number and text conversions. None uses the locale or a
// library parser or formatter; a parse reports a text that is not a number
// only through its result and writes its destination only on success.
#pragma once

#include "platform/platform.h"

// Room for the longest integer text, '-2147483648', and its NUL.
constexpr int LONG_TEXT_SIZE = 12;

// Reads a whole text as a decimal integer: 1 with *lpValue set, or 0.
LONG StringToLong(LPCSTR lpszText, LONG *lpValue);

// Writes n in decimal; the buffer holds at least LONG_TEXT_SIZE bytes.
void LongToString(LONG nValue, LPSTR lpszBuffer);
