// Messages, the abort test and the spinner of the site-plan library: a
// numbered message shown in a box, the question whether a long operation is
// to be stopped when input is pending, clearing a message line, and a text
// spinner that turns at the end of a message line while records are read.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// kind 1: shows text n as a message; kind 2: loads text n (when above 0)
// into the text-with-variables buffer and shows the buffer, so a caller that
// filled its places passes -1; other kinds show nothing. Always 1.
VELK_EXPORT int16_t FEHLANZ(const int16_t& ignored, const int16_t& text, const int16_t& kind);
// 1 when the user confirms stopping after a pending key or click, else 0.
VELK_EXPORT int16_t ISTOP(const int16_t& ignored);
// Writes 80 blanks from column 0 into the line of the active text window.
VELK_EXPORT void CLRZEI(const int16_t& line);
// Starts the one spinner at the line, right after the first line of text n
// (n <= 0: column 0): its handle, 0 when a spinner exists already (leave that
// one alone), -1 when it cannot be made.
VELK_EXPORT int16_t KRSL_START(const int16_t& text, const int16_t& line);
// Turns the spinner one step, while its window is the active one.
VELK_EXPORT void KRSL();
// Ends the spinner when the handle is the current spinner's.
VELK_EXPORT void KRSL_ENDE(const int16_t& handle);
