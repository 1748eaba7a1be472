// Texts and protocol lines of _PTBASE.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ptbase {

// Text `number` of this library's table (code page 850), lines joined by
// line ends; empty when it is missing.
std::string text(int number);

// Writes one protocol line: the text followed by the values.
void protocol(std::string_view line);
void protocol_values(int number, std::initializer_list<int64_t> values);

// Numbers of the protocol texts no routine names.
enum TextNumber : int {
    kTextChainLost = 22400,
    kTextEastingRange = 22401,
    kTextNorthingRange = 22402,
    kTextHeightRange = 22403,
    kTextHeaderKenn = 22404,
    kTextHeaderCounts = 22405,
    kTextHeaderState = 22406,
    kTextCountsBeyondFile = 22407,
    kTextStoreInUse = 22408,
};

}  // namespace ptbase
