// Initial state of the working record.
#include "kanal/record.h"

#include <cstring>

namespace {

template <size_t N>
void blank(char (&field)[N]) {
    std::memset(field, ' ', N);
}

// A manhole number not yet given: empty up to its zero byte.
template <size_t N>
void empty_number(char (&field)[N]) {
    blank(field);
    field[0] = '\0';
}

}  // namespace

int16_t IS_INI(const int16_t& /*mode*/, IS& record) {
    std::memset(&record, 0, sizeof record);
    empty_number(record.AKNOT);
    empty_number(record.EKNOT);
    empty_number(record.SKNOT);
    blank(record.HNR);
    blank(record.HSTAT);
    blank(record.MAT);
    blank(record.PROART);
    blank(record.STR);
    blank(record.AEZNR);
    blank(record.MEDIUM);
    blank(record.NRKA);
    blank(record.HTYP);
    blank(record.STYP);
    blank(record.FLNR);
    std::memcpy(record.ISVER, "V007", sizeof record.ISVER);
    return 0;
}
