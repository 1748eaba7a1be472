// The working record of the sewer library: one pipe from its start manhole,
// carrying that manhole's data, and the record of the network block file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct IS {
    char AKNOT[18];  // start manhole
    char EKNOT[18];  // end manhole; "$$END" for a manhole without outgoing pipe
    char HNR[13];
    char HSTAT[6];
    float SA;
    float SE;
    double HLEN;
    double LENEIN;
    double RLEN;
    float GEF;
    float GEFEIN;
    char MAT[5];
    char PROART[40];
    int16_t PKZ;
    int16_t HPROF;
    int16_t BPROF;
    char STR[30];
    char AEZNR[5];
    char MEDIUM[6];
    float WSA;
    float WSE;
    float QVOLL;
    float VVOLL;
    float QTEIL;
    float VTEIL;
    float EHA;
    float EHE;
    float KB;
    float AF;
    float AUSHUB;
    int16_t HWD;
    char NRKA[13];
    char HTYP[13];
    char SKNOT[18];  // the manhole as its SCHACHT line names it
    int16_t SWD;
    float OKD;
    float reserved1;
    float UFS;
    int16_t SLANG;
    double R1;
    double H1;
    double Z1;
    double R2;
    double H2;
    double Z2;
    double WI;
    double SI;
    double CO;
    char STYP[13];
    int16_t FLAG;      // outlet mark
    int16_t FLAG2[8];  // FLAG2 to FLAG9
    int32_t reserved2;
    int32_t INP;
    int16_t VG[8];  // records of the pipes arriving at the start manhole
    int16_t NVG;
    int16_t NF[8];  // records leaving the end manhole
    int16_t NNF;
    int16_t reserved3[3];
    int16_t NFS[8];  // records of the same manhole, this one included
    int16_t NNS;
    char FLNR[5];
    float FLGR;
    int16_t FLBEF;
    int16_t FLEW;
    int16_t reserved4;
    int32_t FLPOS;
    int16_t FLANZ;
    char reserved5[23];
    char ISVER[4];
};
#pragma pack(pop)
static_assert(sizeof(IS) == 512, "IS is 512 bytes");
static_assert(offsetof(IS, SA) == 55 && offsetof(IS, MAT) == 95 && offsetof(IS, PKZ) == 140 &&
                  offsetof(IS, WSA) == 187 && offsetof(IS, HWD) == 231 && offsetof(IS, SKNOT) == 259 &&
                  offsetof(IS, SLANG) == 291 && offsetof(IS, STYP) == 365 && offsetof(IS, FLAG) == 378 &&
                  offsetof(IS, INP) == 400 && offsetof(IS, NVG) == 420 && offsetof(IS, NNF) == 438 &&
                  offsetof(IS, NFS) == 446 && offsetof(IS, FLNR) == 464 && offsetof(IS, FLPOS) == 479 &&
                  offsetof(IS, ISVER) == 508,
              "IS field offsets");

// Sets all 512 bytes to zero, then AKNOT, EKNOT and SKNOT to a zero byte
// followed by blanks, every other text field to blanks and ISVER to "V007".
// Returns 0.
VELK_EXPORT [[nodiscard]] int16_t IS_INI(const int16_t& mode, IS& record);

namespace kanal {

constexpr int64_t kRecordSize = 512;

// Byte position of record n (from 1) in a network block file; -1 for n < 1.
constexpr int64_t record_position(int64_t n) { return n < 1 ? -1 : (n - 1) * kRecordSize; }

}  // namespace kanal
