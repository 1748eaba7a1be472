// The format interpreter: walks the parsed items over the input/output list,
// with repeat counts, nested groups, the colon, and reversion (when the
// format ends and items remain, a new record starts and the format starts
// again at its last top-level group, or at its beginning when it has none).
// List-directed output lives here too. No allocation per item.
#include <cmath>
#include <cstring>

#include "fmt_engine.h"
#include "fmt_number.h"

namespace rt::detail {
namespace {

// A logical does not count as an integer here, so the L edits name kBool beside this test.
bool is_int(Arg::Kind k) {
    return k == Arg::Kind::kI8 || k == Arg::Kind::kI16 || k == Arg::Kind::kI32 || k == Arg::Kind::kI64;
}
bool is_real(Arg::Kind k) { return k == Arg::Kind::kF32 || k == Arg::Kind::kF64; }

// Anything that is not one of the three smaller kinds is read as eight bytes, so callers check
// is_int first; a text or logical would be read past its end.
int64_t int_value(const Arg& a) {
    switch (a.kind()) {
        case Arg::Kind::kI8: return *static_cast<const int8_t*>(a.data());
        case Arg::Kind::kI16: return *static_cast<const int16_t*>(a.data());
        case Arg::Kind::kI32: return *static_cast<const int32_t*>(a.data());
        default: return *static_cast<const int64_t*>(a.data());
    }
}

// Every kind but kF32 is read as a double, so callers must have ruled out integers, texts and
// logicals.
double real_value(const Arg& a) {
    return a.kind() == Arg::Kind::kF32 ? static_cast<double>(*static_cast<const float*>(a.data()))
                                       : *static_cast<const double*>(a.data());
}

// The value is not sign-extended: a 16-bit -1 gives 0xFFFF. The length must not exceed 8, the size
// of `bits`; the Z edit refuses texts before it comes here.
uint64_t raw_bits(const Arg& a) {
    uint64_t bits = 0;
    std::memcpy(&bits, a.data(), static_cast<size_t>(a.length()));  // little-endian: low bytes first
    return bits;
}

// The interpreter proper, shared by input and output; `Io` does the fields.
template <class Io>
int32_t interpret(const Format& f, std::span<const Arg> items, Io& io) {
    // `open` is the index of the group's kOpen item, `left` the number of passes still to come
    // after the running one.
    struct Frame {
        int32_t open;
        int32_t left;
    };
    // The depth is not checked below: a Format must nest no deeper than kMaxDepth, and each kClose
    // needs its kOpen.
    Frame stack[kMaxDepth];
    int depth = 0;
    size_t ai = 0;
    size_t idx = 0;
    const size_t n = f.items.size();
    for (;;) {
        if (idx == n) {
            // Tested before reversion, so a list that ends together with the format starts no
            // further record: (I3,I3) with four items makes two records, with five it makes three.
            if (ai == items.size()) return kOk;
            if (!f.revert_has_data) return kErrFormat;  // would never consume an item
            if (const int32_t st = io.slash(); st != kOk) return st;
            idx = static_cast<size_t>(f.revert);
            // Starts again outside any group, so f.revert must name a top-level item. When that is
            // a kOpen, it pushes its frame anew with the full repeat count.
            depth = 0;
            continue;
        }
        const Item& x = f.items[idx];
        switch (x.op) {
            case Op::kData:
                for (int32_t r = 0; r < x.rep; ++r) {
                    // The list may end in the middle of a repeat: 3I4 with two items stops here on
                    // the third pass, and nothing behind it in the format is carried out.
                    if (ai == items.size()) return kOk;
                    if (const int32_t st = io.data(x, items[ai++]); st != kOk) return st;
                }
                break;
            case Op::kColon:
                // Without a colon, literals after the last item still go out: I2,', ' with one
                // item ends in a comma, I2,:,', ' does not.
                if (ai == items.size()) return kOk;
                break;
            case Op::kLit:
                // For a literal, `link` is the offset of its characters in f.lits.
                if (const int32_t st = io.literal(f.lits.data() + x.link, x.len); st != kOk) return st;
                break;
            case Op::kSlash:
                for (int32_t r = 0; r < x.rep; ++r)
                    if (const int32_t st = io.slash(); st != kOk) return st;
                break;
            // Only the position moves. In output the gap is filled with blanks once a later item
            // is written behind it, so a skip at the end does not lengthen the record. Comparing
            // with kMaxRecord - x.rep keeps the sum from overflowing.
            case Op::kSkip:
            case Op::kTabRight: io.pos() = io.pos() < kMaxRecord - x.rep ? io.pos() + x.rep : kMaxRecord; break;
            // Stops at the first column. Output that follows overwrites what stands there.
            case Op::kTabLeft: io.pos() = io.pos() > x.rep ? io.pos() - x.rep : 0; break;
            // Columns count from 1, positions from 0: column 10 is position 9.
            case Op::kTab: io.pos() = x.rep - 1; break;
            // The pass about to run is already taken off: a group repeated 3 times stores 2, and
            // kClose jumps back twice.
            case Op::kOpen: stack[depth++] = {static_cast<int32_t>(idx), x.rep - 1}; break;
            case Op::kClose: {
                Frame& fr = stack[depth - 1];
                if (fr.left > 0) {
                    --fr.left;
                    // The increment after the switch leads on to the first item inside the group.
                    // Running kOpen again would push a second frame.
                    idx = static_cast<size_t>(fr.open);
                } else {
                    --depth;
                }
                break;
            }
        }
        ++idx;
    }
}

// Output side of interpret, which calls pos, slash, literal and data on it. It keeps no state of
// its own: position, length and buffer stay in the RecordWriter, where the caller finds them
// afterwards.
class Writer {
  public:
    explicit Writer(RecordWriter& r) : r_(r) {}
    int32_t& pos() { return r_.pos; }
    // The callback gets the record as the last item left it; `pos` may lie beyond `len` after a
    // skip and is not reset here.
    int32_t slash() { return r_.next(r_.ctx, r_); }

    int32_t literal(const char* s, int32_t n) {
        char* p = r_.take(n);
        if (p == nullptr) return kErrRecordTooLong;
        std::memcpy(p, s, static_cast<size_t>(n));
        return kOk;
    }

    // Kind and format are checked before take, so a refused item neither moves the position nor
    // changes the record.
    int32_t data(const Item& x, const Arg& a) {
        if (x.code == 'A') {
            if (a.kind() != Arg::Kind::kText) return kErrType;
            const int32_t len = a.length();
            // A negative width stands for an A without one: the text's own length. For 'ABC', A5
            // writes two blanks and ABC, A2 writes AB.
            const int32_t w = x.w < 0 ? len : x.w;
            char* p = r_.take(w);
            if (p == nullptr) return kErrRecordTooLong;
            if (w > len) {  // right-justified
                std::memset(p, ' ', static_cast<size_t>(w - len));
                if (len > 0) std::memcpy(p + (w - len), a.data(), static_cast<size_t>(len));
            } else if (w > 0) {  // the leftmost w characters
                std::memcpy(p, a.data(), static_cast<size_t>(w));
            }
            return kOk;
        }
        if (x.code == 'L') {
            if (a.kind() != Arg::Kind::kBool && !is_int(a.kind())) return kErrType;
            const bool t = a.kind() == Arg::Kind::kBool ? *static_cast<const bool*>(a.data()) : int_value(a) != 0;
            // The width must be at least 1, for the letter itself; L4 gives three blanks and T or
            // F.
            char* p = r_.take(x.w);
            if (p == nullptr) return kErrRecordTooLong;
            std::memset(p, ' ', static_cast<size_t>(x.w - 1));
            p[x.w - 1] = t ? 'T' : 'F';
            return kOk;
        }
        switch (x.code) {
            case 'I':
                if (!is_int(a.kind())) return kErrType;
                break;
            case 'E':
            case 'D':
                // w.0 reads a number without implied decimals but shows no digit.
                if (x.d == 0) return kErrFormat;
                [[fallthrough]];
            case 'F':
                if (!is_real(a.kind())) return kErrType;
                break;
            default:  // Z: the bytes of any number
                if (a.kind() == Arg::Kind::kText || a.kind() == Arg::Kind::kBool) return kErrType;
        }
        char* p = r_.take(x.w);
        if (p == nullptr) return kErrRecordTooLong;
        switch (x.code) {
            case 'I': edit_int(p, x.w, x.d, int_value(a)); break;
            case 'F': edit_fixed(p, x.w, x.d, real_value(a)); break;
            case 'E': edit_exp(p, x.w, x.d, x.e, 'E', real_value(a)); break;
            // D does not use x.e; only E passes an exponent width from the format.
            case 'D': edit_exp(p, x.w, x.d, -1, 'D', real_value(a)); break;
            default: edit_hex(p, x.w, raw_bits(a), a.length());
        }
        return kOk;
    }

  private:
    RecordWriter& r_;
};

// Input side of interpret. The position may run past the end of the record without an error here:
// texts then read as blanks, other edits get an empty field.
class Reader {
  public:
    explicit Reader(RecordReader& r) : r_(r) {}
    int32_t& pos() { return r_.pos; }
    int32_t slash() {
        r_.pos = 0;
        return r_.next(r_.ctx, r_);
    }
    // The record's characters are not compared with the literal.
    int32_t literal(const char*, int32_t n) {  // skips its width of the record
        r_.pos = r_.pos < kMaxRecord - n ? r_.pos + n : kMaxRecord;
        return kOk;
    }

    int32_t data(const Item& x, const Arg& a) {
        if (!a.writable()) return kErrType;
        if (x.code == 'A') {
            if (a.kind() != Arg::Kind::kText) return kErrType;
            const int32_t len = a.length();
            const int32_t w = x.w < 0 ? len : x.w;
            // w >= len: the rightmost len characters; else w characters, blank padded.
            const int32_t skip = w > len ? w - len : 0;
            copy_padded(static_cast<char*>(a.target()), r_.pos < kMaxRecord - skip ? r_.pos + skip : kMaxRecord,
                        w - skip, len);
            r_.pos = r_.pos < kMaxRecord - w ? r_.pos + w : kMaxRecord;
            return kOk;
        }
        // Moves the position at once, so it stands behind the field even when the kind or the
        // conversion is refused below.
        const std::string_view f = field(x.w);
        switch (x.code) {
            case 'I': {
                if (!is_int(a.kind())) return kErrType;
                int64_t v;
                if (const int32_t st = parse_int(f, v); st != kOk) return st;
                return store_int(a, v);
            }
            case 'L': {
                if (a.kind() != Arg::Kind::kBool && !is_int(a.kind())) return kErrType;
                bool t;
                if (const int32_t st = parse_logical(f, t); st != kOk) return st;
                // An integer target gets 1 or 0, which fits every integer kind, so the answer of
                // store_int can be dropped.
                if (a.kind() == Arg::Kind::kBool)
                    *static_cast<bool*>(a.target()) = t;
                else
                    (void)store_int(a, t ? 1 : 0);
                return kOk;
            }
            case 'Z': {
                if (a.kind() == Arg::Kind::kText || a.kind() == Arg::Kind::kBool) return kErrType;
                uint64_t v;
                if (const int32_t st = parse_hex(f, v); st != kOk) return st;
                // The length is tested first because shifting a 64-bit value by 64 is undefined.
                // For a 16-bit target 1FFFF is refused, while FFFF passes and is stored as -1.
                if (a.length() < 8 && (v >> (8 * a.length())) != 0) return kErrRange;
                std::memcpy(a.target(), &v, static_cast<size_t>(a.length()));
                return kOk;
            }
            // F, E and D read alike; x.d goes to parse_real for numbers without a decimal point.
            default: {
                if (!is_real(a.kind())) return kErrType;
                double v;
                if (const int32_t st = parse_real(f, x.d, v); st != kOk) return st;
                if (a.kind() == Arg::Kind::kF64) {
                    *static_cast<double*>(a.target()) = v;
                } else {
                    // A value too large for a float, such as 1E39, becomes infinite in the cast
                    // and is refused before the target is touched. One too small is stored as
                    // zero.
                    if (std::isinf(static_cast<float>(v))) return kErrRange;
                    *static_cast<float*>(a.target()) = static_cast<float>(v);
                }
                return kOk;
            }
        }
    }

  private:
    // n record characters from `from` (blanks past the record's end) into a
    // field of len characters, blank padded.
    void copy_padded(char* t, int32_t from, int32_t n, int32_t len) const {
        // With 4 characters in the record, 5 wanted from position 2 give 2, and blanks fill the
        // rest. n must not exceed len, or the fill size below would go negative; the A edit keeps
        // to this by passing w - skip.
        const int32_t have = from >= r_.len ? 0 : (r_.len - from < n ? r_.len - from : n);
        if (have > 0) std::memcpy(t, r_.buf + from, static_cast<size_t>(have));
        std::memset(t + have, ' ', static_cast<size_t>(len - have));
    }

    // The next w characters of the record. A field reaching past the end of
    // the record is cut there: the missing characters are not there at all,
    // so they do not read as zeros.
    std::string_view field(int32_t w) {
        const int32_t start = r_.pos;
        // Moves by the full width even when the field is cut: with 6 characters in the record, I5
        // at position 3 gets three of them and leaves the position at 8.
        r_.pos = r_.pos < kMaxRecord - w ? r_.pos + w : kMaxRecord;
        if (start >= r_.len) return {};
        const int32_t have = r_.len - start < w ? r_.len - start : w;
        return {r_.buf + start, static_cast<size_t>(have)};
    }

    // Refuses instead of wrapping: 200 for a kI8 gives kErrRange and leaves the target as it was.
    // The default case takes any other kind as 64 bits, so is_int must hold.
    static int32_t store_int(const Arg& a, int64_t v) {
        switch (a.kind()) {
            case Arg::Kind::kI8:
                if (v < INT8_MIN || v > INT8_MAX) return kErrRange;
                *static_cast<int8_t*>(a.target()) = static_cast<int8_t>(v);
                break;
            case Arg::Kind::kI16:
                if (v < INT16_MIN || v > INT16_MAX) return kErrRange;
                *static_cast<int16_t*>(a.target()) = static_cast<int16_t>(v);
                break;
            case Arg::Kind::kI32:
                if (v < INT32_MIN || v > INT32_MAX) return kErrRange;
                *static_cast<int32_t*>(a.target()) = static_cast<int32_t>(v);
                break;
            default: *static_cast<int64_t*>(a.target()) = v;
        }
        return kOk;
    }

    RecordReader& r_;
};

// List-directed form of a real: p significant digits, fixed-point when
// 0.1 <= |v| < 10^p, else d.dddE+xx; right-justified in width w.
void list_real(char* out, int32_t w, int32_t p, double v) {
    if (!std::isfinite(v)) return edit_fixed(out, w, 1, v);
    const double av = std::fabs(v);
    char digits[32];
    const int32_t x = av == 0 ? 0 : sci_round(av, p, digits);
    // p - 1 - x decimals make p significant digits: with p = 7, 12.5 has x = 1 and shows 12.50000,
    // 0.125 has x = -1 and shows 0.1250000.
    if (av == 0 || (x >= -1 && x < p)) return edit_fixed(out, w, p - 1 - x, v);
    char text[48];
    int32_t n = 0;
    if (std::signbit(v)) text[n++] = '-';
    text[n++] = digits[0];
    text[n++] = '.';
    std::memcpy(text + n, digits + 1, static_cast<size_t>(p - 1));
    n += p - 1;
    text[n++] = 'E';
    text[n++] = x < 0 ? '-' : '+';
    const int32_t ax = x < 0 ? -x : x;
    // The exponent has two digits, a third only when needed: E-05, E+120.
    if (ax > 99) text[n++] = static_cast<char>('0' + ax / 100);
    text[n++] = static_cast<char>('0' + ax / 10 % 10);
    text[n++] = static_cast<char>('0' + ax % 10);
    // w must not be less than n. The longest texts are 13 characters for a float with p = 7 and 22
    // for a double with p = 15, within the widths 15 and 24 that run_write passes.
    std::memset(out, ' ', static_cast<size_t>(w - n));
    std::memcpy(out + (w - n), text, static_cast<size_t>(n));
}

}  // namespace

// Reserves n characters at the position and moves behind them. The pointer holds only until the
// next take, which may move the buffer. On nullptr (record limit reached, or a full buffer that
// cannot grow) nothing has changed.
char* RecordWriter::take(int32_t n) {
    if (pos > kMaxRecord - n) return nullptr;
    const int32_t need = pos + n;
    if (need > cap) {
        if (grow == nullptr) return nullptr;
        // Doubling keeps regrowth rare: from 80, a need of 100 gives 160, a need of 200 gives 200.
        const int32_t ncap = need > 2 * cap ? need : 2 * cap;
        grow->resize(static_cast<size_t>(ncap));
        buf = grow->data();
        cap = ncap;
    }
    // Fills the gap left by a skip or tab, which would otherwise show old buffer contents. It must
    // come after the growth, so that the gap lies inside the buffer, and before `len` moves.
    if (pos > len) std::memset(buf + len, ' ', static_cast<size_t>(pos - len));
    char* p = buf + pos;
    pos = need;
    // Writing further left after a tab keeps the text to the right, so the length never shrinks
    // here.
    if (need > len) len = need;
    return p;
}

// The last record is not handed to `next`; it stays in `out` for the caller. After an error, what
// earlier items wrote stays there too.
int32_t run_write(const Format& f, std::span<const Arg> items, RecordWriter& out) {
    if (!f.list) {
        Writer w(out);
        return interpret(f, items, w);
    }
    // List-directed: a leading blank, numbers right-justified in fields wide
    // enough for any value of their type, texts as they stand (one blank
    // before a text that follows a number).
    char* p = out.take(1);
    if (p == nullptr) return kErrRecordTooLong;
    *p = ' ';
    // Set by logicals as well. Two texts in a row join without a blank: 5, 'cm', 'x' ends in "5
    // cmx".
    bool after_number = false;
    for (const Arg& a : items) {
        if (a.kind() == Arg::Kind::kText) {
            p = out.take(a.length() + (after_number ? 1 : 0));
            if (p == nullptr) return kErrRecordTooLong;
            if (after_number) *p++ = ' ';
            if (a.length() > 0) std::memcpy(p, a.data(), static_cast<size_t>(a.length()));
            after_number = false;
            continue;
        }
        if (a.kind() == Arg::Kind::kBool) {
            p = out.take(2);
            if (p == nullptr) return kErrRecordTooLong;
            p[0] = ' ';
            p[1] = *static_cast<const bool*>(a.data()) ? 'T' : 'F';
            after_number = true;
            continue;
        }
        // Each integer width is one more than the longest value, such as 4 characters for -128 or
        // 11 for -2147483648, so neighbouring numbers never touch.
        const int32_t w = a.kind() == Arg::Kind::kI8    ? 5
                          : a.kind() == Arg::Kind::kI16 ? 7
                          : a.kind() == Arg::Kind::kI32 ? 12
                          : a.kind() == Arg::Kind::kI64 ? 21
                          : a.kind() == Arg::Kind::kF32 ? 15
                                                        : 24;
        p = out.take(w);
        if (p == nullptr) return kErrRecordTooLong;
        if (is_int(a.kind()))
            edit_int(p, w, -1, int_value(a));
        else
            list_real(p, w, a.kind() == Arg::Kind::kF32 ? 7 : 15, real_value(a));
        after_number = true;
    }
    return kOk;
}

// The first record must already be in `in`: `next` is called only for a slash or a reversion.
int32_t run_read(const Format& f, std::span<const Arg> items, RecordReader& in) {
    if (f.list) return kErrFormat;  // list-directed input is not offered
    Reader r(in);
    return interpret(f, items, r);
}

}  // namespace rt::detail
