// Texts and protocol lines of _PTBASE.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

namespace ptbase {

// Text `number` of this library's table (code page 850), lines joined by
// line ends; empty when it is missing.
std::string text(int number);

// Writes one protocol line: the text followed by the values. A protocol
// line is a trace only: one that memory does not allow is dropped, and the
// routine writing it goes on to its own answer.
void protocol(std::string_view line) noexcept;
void protocol_values(int number, std::initializer_list<int64_t> values) noexcept;
// The line `make()` gives, dropped as above when memory is refused.
template <typename Make>
void protocol_of(Make&& make) noexcept {
    try {
        const std::string line = make();
        protocol(line);
    } catch (const std::bad_alloc&) {}
}
// Text `number` alone as a line.
inline void protocol_text(int number) noexcept {
    protocol_of([number] { return text(number); });
}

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
    kTextPknOpenStart = 22410,
    kTextPknOpenOld = 22411,
    kTextPknOpenNew = 22412,
    kTextPknHeaderFirst = 22413,  // seven lines: KENN, REV, MODE, KLOE, KANZ, PANZ, KFREE
    kTextPknCloseStart = 22420,
    kTextPknCloseHeader = 22421,
    kTextPknCloseSize = 22422,
    kTextPknCloseEnd = 22423,
    kTextPknInsertReadChild = 22424,
    kTextPknInsertWriteChild = 22425,
    kTextPknInsertWriteParent = 22426,
    kTextPknInsertReadFree = 22427,
    kTextPknDeleteRead = 22428,
    kTextPknDeleteWrite = 22429,
    kTextPknDumpHead = 22430,
    kTextPknDumpNode = 22431,
    kTextPknDumpEnd = 22432,
    kTextPknHeaderBeyondFile = 22433,
    kTextPknBadNode = 22434,
    kTextPknInUse = 22435,
};

}  // namespace ptbase
