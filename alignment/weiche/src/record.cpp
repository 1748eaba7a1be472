// Field readers and writers of the turnout records.
#include "record.h"

#include <cstring>

#include "velk/le.h"

namespace weiche {
namespace {

// One field walker for both directions keeps the offsets in one place.
template <bool Write>
struct Walk {
    // Start of the record; each offset counts bytes from here, so the buffer must span the whole
    // record (kPweiSize or kBweiSize bytes).
    uint8_t* b;
    void i16(int at, int16_t& v) {
        if constexpr (Write)
            velk::put_le16(b + at, static_cast<uint16_t>(v));
        else
            v = velk::get_i16(b + at);
    }
    void f32(int at, float& v) {
        if constexpr (Write)
            velk::put_f32(b + at, v);
        else
            v = velk::get_f32(b + at);
    }
    void f64(int at, double& v) {
        if constexpr (Write)
            velk::put_f64(b + at, v);
        else
            v = velk::get_f64(b + at);
    }
    void text(int at, char* v, int n) {
        if constexpr (Write)
            std::memcpy(b + at, v, static_cast<size_t>(n));
        else
            std::memcpy(v, b + at, static_cast<size_t>(n));
    }
};

// The offsets are the stored layout and have no alignment padding: the double werw sits at 14,
// which is why fields are moved one by one and not as a struct block. The last field ends at 166
// of the 168 bytes, and the two after it are not touched.
template <bool Write>
void walk_pwei(Walk<Write> w, Pwei& r) {
    w.text(0, r.wenr, 6);
    w.i16(6, r.weanrs);
    w.i16(8, r.weanrz);
    w.i16(10, r.wetyp);
    w.text(12, r.wesfo, 2);
    w.f64(14, r.werw);
    w.f64(22, r.wehw);
    w.f64(30, r.weras);
    w.f64(38, r.weraz);
    w.f64(46, r.werase);
    w.f32(54, r.wesua);
    w.f64(58, r.wetawi);
    w.f32(66, r.wed);
    w.f32(70, r.weneil);
    w.f32(74, r.weneir);
    w.f32(78, r.webla);
    w.f32(82, r.wetla);
    w.f32(86, r.wes);
    w.f32(90, r.wengrf);
    w.f32(94, r.wev);
    w.f32(98, r.wegrs);
    w.f32(102, r.wegri);
    w.f32(106, r.wegra);
    w.f32(110, r.weabst);
    w.i16(114, r.weutyp);
    w.i16(116, r.wenrb);
    w.f32(118, r.weulaa);
    w.f32(122, r.weulae);
    w.f32(126, r.wenei2);
    w.f64(130, r.weraz2);
    w.f32(138, r.wegza);
    w.f32(142, r.wedwa);
    w.f64(146, r.wetwa);
    w.i16(154, r.weflag);
    w.i16(156, r.wezflag);
    w.f32(158, r.wec);
    w.i16(162, r.marker_main);
    w.i16(164, r.marker_branch);
}

template <bool Write>
void walk_bwei(Walk<Write> w, Bwei& r) {
    w.i16(0, r.wbtyp);
    w.text(2, r.wbsfo, 2);
    w.f64(4, r.wbraz);
    w.f32(12, r.wbngrf);
    w.f32(16, r.wbneil);
    w.f32(20, r.wbneir);
    w.f32(24, r.wbd);
    w.f32(28, r.wbbla);
    w.f32(32, r.wbtla);
    w.f32(36, r.wbs);
    w.f32(40, r.wbgrs);
    w.f32(44, r.wbgri);
    w.f32(48, r.wbgra);
    w.i16(52, r.wbnrb);
    w.f32(54, r.wbulaa);
    w.f32(58, r.wbulae);
    w.f32(62, r.wbnei2);
    w.f64(66, r.wbraz2);
    // Bytes 74 to 85 and those from 90 on belong to no field here: decoding passes over them and
    // encoding leaves them alone.
    w.f32(86, r.wbc);
}

}  // namespace

Pwei decode_pwei(const void* bytes) {
    // The cast drops const only to fit Walk's pointer; with Write false the bytes are read and not
    // written.
    Pwei r{};
    walk_pwei(Walk<false>{static_cast<uint8_t*>(const_cast<void*>(bytes))}, r);
    return r;
}

void encode_pwei(const Pwei& r, void* bytes) {
    // walk_pwei takes a mutable record for both directions, hence the copy. The target should
    // already hold a record or be initialised, because bytes without a field keep their old
    // content.
    Pwei copy = r;
    walk_pwei(Walk<true>{static_cast<uint8_t*>(bytes)}, copy);
}

Bwei decode_bwei(const void* bytes) {
    Bwei r{};
    walk_bwei(Walk<false>{static_cast<uint8_t*>(const_cast<void*>(bytes))}, r);
    return r;
}

void encode_bwei(const Bwei& r, void* bytes) {
    Bwei copy = r;
    walk_bwei(Walk<true>{static_cast<uint8_t*>(bytes)}, copy);
}

Pwei default_pwei() {
    Pwei r{};
    std::memset(r.wenr, ' ', sizeof r.wenr);
    std::memset(r.wesfo, ' ', sizeof r.wesfo);
    // 0 would choose the clothoid form in WEUKOR; characteristic_point takes a negative value to
    // mean that there is no transition.
    r.weutyp = -1;
    return r;
}

Bwei default_bwei() {
    Bwei r{};
    std::memset(r.wbsfo, ' ', sizeof r.wbsfo);
    return r;
}

}  // namespace weiche
