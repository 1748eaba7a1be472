// Damaged site-plan records and files: every reader gives a status or the
// record, never writes past the memory it is given, and reading leaves the
// file as it was; the walks end on damaged files. A file whose next free
// record number is 32768 takes no new record from any writer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "file_damage.h"
#include "lines_fixture.h"
#include "rounds.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/textrecords.h"

using namespace lines_test;

namespace {

// Memory for one reader call with a guard band behind it.
class Guarded {
  public:
    // The fill covers the usable bytes as well as the band, so a reader starts on memory full of
    // 0xA5 and cannot lean on zeros.
    explicit Guarded(size_t bytes) : bytes_(bytes), block_(bytes + kGuard, kFill) {}
    template <typename T>
    T& as() {
        // The bytes are viewed as T without constructing one, so T has to be a plain record struct
        // or number no larger than the size asked for. For arrays the callers take the address of
        // the result as the first element.
        return *reinterpret_cast<T*>(block_.data());
    }
    uint8_t* data() { return block_.data(); }
    // Looks only at the band behind the usable bytes. With 54 bytes requested it compares indices
    // 54 to 117, and one changed byte is enough for false.
    bool intact() const {
        for (size_t i = bytes_; i < block_.size(); ++i)
            if (block_[i] != kFill) return false;
        return true;
    }

  private:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kFill = 0xA5;
    size_t bytes_;
    std::vector<uint8_t, std::allocator<uint8_t>> block_;
};

using Reader = std::function<int16_t(int16_t handle, int16_t record, bool& intact)>;

// Adapts a reader with the usual argument order to the common Reader form. The callable is
// captured by value, so the result may outlive the argument. Each call gets a fresh guarded T, and
// the band is examined after the callable returns, which includes whatever else it did with the
// struct.
template <typename T, typename F>
Reader reader_of(F&& read) {
    return [read](int16_t handle, int16_t record, bool& intact) {
        Guarded g(sizeof(T));
        int16_t mode = 0, number = record, code = 0;
        const int16_t status = read(mode, handle, number, code, g.as<T>());
        intact = g.intact();
        return status;
    };
}

struct Kind {
    const char* name;
    // File type number, used both to open the file and to build its name.
    int16_t type;
    Reader read;
};

// Every reader of the record layer, each over its own memory form.
std::vector<Kind> kinds() {
    return {
        {"line definitions", 1,
         reader_of<sitelib::LineWork>([](int16_t& m, int16_t h, int16_t& r, int16_t& c, sitelib::LineWork& w) {
             // This reader takes the work area before the code, so the lambda swaps the two to fit
             // the adapter.
             const int16_t st = PDEF_LES32(m, h, r, w, c);
             // A refused record leaves nothing worth viewing, so the element walks run only on
             // accepted ones.
             if (st != 0) return st;
             // Whatever the record held, the element views stay inside.
             std::vector<double> polygon(2 * sitelib::kPolygonBufferPoints, 0.0);
             std::vector<double> points(2 * sitelib::kPolygonBufferPoints, 0.0);
             alignas(8) sitelib::ElementData d{};
             int16_t step = 1, element = 0, count = 0;
             // Steps through the elements until a nonzero status. The loop has no bound of its
             // own: a damaged record that kept giving 0 would hang the test, so ending is part of
             // what is tested.
             while (PDEF_EDAT32(step, w, element, d) == 0) {}
             // The walk moves step and element on, so both are set back before the second walk
             // starts from the beginning.
             step = 1;
             element = 0;
             const int16_t many = 4000, all = 4093;
             while (PPOL_EDAT_WC(step, element, many, w, all, polygon.data(), count, points.data()) == 0) {}
             sitelib::LineHeaderData header{};
             PDEF_HDAT32(int16_t{0}, header, w);
             return st;
         })},
        {"line polygons", 101,
         [](int16_t h, int16_t r, bool& intact) {
             // Two doubles per point, with the guard directly behind the last point the buffer can
             // hold.
             Guarded points(2 * sitelib::kPolygonBufferPoints * sizeof(double));
             sitelib::PolygonHeader header{};
             int16_t mode = 0, number = r, code = 0;
             const int16_t st = PPOL_LES_WC(mode, h, number, header, &points.as<double>(), code);
             intact = points.intact();
             return st;
         }},
        {"trees", 4, reader_of<sitelib::TreeRecord>(BAUM_LES32)},
        {"groups", 2, reader_of<sitelib::GroupRecord>(OBJ_LES32)},
        {"symbols", 6, reader_of<sitelib::SymbolRecord>(SYMB_LES32)},
        {"texts", 13, reader_of<sitelib::TextRecord>(TXT_DLES32)},
        {"embankment definitions", 11,
         [](int16_t h, int16_t r, bool& intact) {
             Guarded g(sitelib::kEmbankmentBytes);
             // The capacity passed equals the guarded size, so the first byte past the promised
             // capacity already falls into the band.
             sitelib::BufferDescriptor d{velk::to_addr(g.data()), sitelib::kEmbankmentBytes, 0};
             int16_t mode = 0, number = r, code = 0;
             const int16_t st = BDEF_LES(mode, h, number, d, code);
             intact = g.intact();
             return st;
         }},
        {"embankment hatching", 111,
         [](int16_t h, int16_t r, bool& intact) {
             Guarded strokes(sitelib::kHatchingStrokes * sizeof(sitelib::Stroke));
             sitelib::HatchingHeader header{};
             int16_t mode = 0, number = r, code = 0;
             const int16_t st = BPOL_LES_WC(mode, h, number, header, &strokes.as<sitelib::Stroke>(), code);
             intact = strokes.intact();
             return st;
         }},
    };
}

// Supplies valid records as raw bytes for the tests to damage. They are made by the real writers,
// so the damage starts from the layout those writers produce.
class RecordDamage : public LineTest {
  protected:
    // Sound records of each type, written by the record routines.
    std::vector<std::string> sound_records(int16_t type) {
        // The whole-file test builds its file name and runs its walks with layer 9 as well, so the
        // two have to be changed together.
        const int16_t layer = 9;
        const int16_t file = open(int16_t{1}, type, layer);
        EXPECT_GT(file, 0);
        const int32_t a = point(0, 0), b = point(10, 0), c = point(10, 10);
        switch (type) {
            case 1: {
                // The line writer also stores a polygon, so its file must be open and named in the
                // header first. Only the line definitions are returned at the end, because the
                // collecting loop reads the other handle.
                const int16_t polygons = open(int16_t{1}, int16_t{101}, layer);
                Line line;
                line.add(kStraight, a).add(kLeftSmall, b, 8).add(kSpline, c).add(kSplineLast, a).end();
                sitelib::PolygonHeader h{};
                h.file = polygons;
                std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
                int16_t r = 0;
                EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, file, r, line.work(), h, pts.data(), int16_t{1}), 0);
                break;
            }
            case 101: {
                // The leading 5 is the number of points and matches the ten coordinates below; the
                // last point repeats the first and closes the ring.
                sitelib::PolygonHeader h{5, 1, 0, 0, 0};
                std::vector<double> pts = {100, 100, 110, 100, 110, 120, 90, 95, 100, 100};
                int16_t r = 0;
                EXPECT_EQ(PPOL_SHR_WC(int16_t{0}, file, r, h, pts.data(), int16_t{1}), 0);
                break;
            }
            case 4: {
                alignas(8) sitelib::TreeRecord t{};
                BAUM_INI(t);
                t.reference = a;
                std::memcpy(t.remark, "Linde", 5);
                int16_t r = 0;
                EXPECT_EQ(BAUM_SHR32(int16_t{0}, file, r, int16_t{1}, t), 0);
                break;
            }
            case 2: {
                sitelib::GroupRecord g{};
                OBJ_INI(g);
                g.count = 3;
                g.members[0] = a;
                // Packed reference to type 4, layer 9, record 1, placed between two plain point
                // numbers so that both kinds of member are present.
                g.members[1] = (4 << 24) | (9 << 16) | 1;
                g.members[2] = b;
                int16_t r = 0;
                EXPECT_EQ(OBJ_SHR32(int16_t{0}, file, r, int16_t{1}, g), 0);
                break;
            }
            case 6: {
                // Two records come out of this: number 3 is stored without its path, number 0 with
                // it. The rotation 0.6 and 0.8 has length 1 and differs from the unrotated
                // default.
                for (int16_t number : {int16_t{3}, int16_t{0}}) {
                    sitelib::SymbolRecord s{};
                    SYMB_INI(s);
                    s.number = number;
                    s.reference = b;
                    s.cosine = 0.6f;
                    s.sine = 0.8f;
                    std::memcpy(s.path, "SYM\\A.SYB", 9);
                    std::memcpy(s.remark, "Hydrant", 7);
                    int16_t r = 0;
                    EXPECT_EQ(SYMB_SHR32(int16_t{0}, file, r, int16_t{1}, s), 0);
                }
                break;
            }
            case 13: {
                alignas(8) sitelib::TextParameters p{0, 1.0f, {}};
                EXPECT_EQ(TXT_PSHR(file, p), 0);
                alignas(8) sitelib::TextRecord t{};
                TXT_DINI(t);
                t.reference = c;
                // Has to agree with the text copied below: "Flurstueck 7" has 12 characters.
                t.characters = 12;
                std::memcpy(t.text, "Flurstueck 7", 12);
                int16_t r = 0;
                EXPECT_EQ(TXT_DSHR32(int16_t{0}, file, r, int16_t{1}, t, 1.0f), 0);
                break;
            }
            case 11: {
                uint8_t bytes[60];
                // The product wraps at 256, so 37 * 7 = 259 is stored as 3.
                for (int i = 0; i < 60; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
                sitelib::BufferDescriptor d{velk::to_addr(bytes), 60, 60};
                int16_t r = 0;
                EXPECT_EQ(BDEF_SHR(int16_t{0}, file, r, d, int16_t{1}), 0);
                break;
            }
            case 111: {
                std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
                for (int i = 0; i < 6; ++i) strokes[static_cast<size_t>(i)] = {1.0 * i, 0, 1.0 * i + 0.5, 3};
                sitelib::HatchingHeader h{0, 1, 0, 0, 6};
                int16_t r = 0;
                EXPECT_EQ(BPOL_SHR_WC(int16_t{0}, file, r, h, strokes.data(), int16_t{1}), 0);
                break;
            }
            default: break;
        }
        std::vector<std::string> out;
        std::vector<uint8_t> data(32752);
        // Mode 1 with number 0 starts before the first record and moves to the next on each call,
        // until the status is no longer 0. The file is still open when the function returns.
        int16_t mode = 1, length = 0, code = 0;
        int32_t number = 0;
        while (MDB_LES(mode, file, number, velk::to_addr(data.data()), int16_t{32752}, length, code) == 0)
            out.emplace_back(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(length));
        return out;
    }
};

TEST_F(RecordDamage, ReadersRefuseOrReadAndNeverWritePastTheirMemory) {
    // The fixed seed repeats the same damage on each run, so a failing record number can be found
    // again.
    std::mt19937 rng(60104);
    const int rounds = velk_test::rounds(60, 1000);
    for (const Kind& k : kinds()) {
        const std::vector<std::string> sound = sound_records(k.type);
        ASSERT_FALSE(sound.empty()) << k.name;
        // One file of damaged records, written as records of their own.
        const std::string name = std::string("DAMAGED") + std::to_string(k.type) + ".MD7";
        const int16_t set =
            MDB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()), int16_t{1}, int16_t{0}, int16_t{1});
        ASSERT_GT(set, 0);
        int32_t stored = 0;
        for (int i = 0; i < rounds; ++i) {
            // Takes the sound records in turn. Symbols have two, so even rounds damage the one
            // without a path and odd rounds the one with it.
            std::string bad = file_damage::damage(sound[static_cast<size_t>(i) % sound.size()], rng, 128);
            // Damage may leave nothing, and a single zero byte keeps a record to store. The upper
            // cut keeps the size within the int16_t length, which would turn negative from 32768
            // on.
            if (bad.empty()) bad.assign(1, '\0');
            if (bad.size() > 32000) bad.resize(32000);
            int32_t number = 0;
            const double box[4] = {0, 0, 0, 0};
            ASSERT_EQ(MDB_SHRM(int16_t{0}, set, number, velk::to_addr(bad.data()), static_cast<int16_t>(bad.size()),
                               int16_t{1}, box),
                      0);
            ++stored;
        }
        // Closing comes before the snapshot, so the bytes compared later are those of the finished
        // file.
        ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
        const std::string before = file_damage::read_file(name);
        const int16_t ro = MDB_AUF(int16_t{2}, name.c_str(), static_cast<int32_t>(name.size()));
        ASSERT_GT(ro, 0) << k.name;
        int refused = 0;
        for (int32_t r = 1; r <= stored; ++r) {
            // Starts as false, so a reader entry that forgot to report would fail too.
            bool intact = false;
            const int16_t st = k.read(ro, static_cast<int16_t>(r), intact);
            EXPECT_TRUE(intact) << k.name << " record " << r;
            if (st != 0) ++refused;
        }
        // At least one refusal per kind shows that the damage reached what the reader verifies; if
        // every record were accepted, the guard results would say little.
        EXPECT_GT(refused, 0) << k.name;
        MDB_ZU(int16_t{0}, ro);
        EXPECT_EQ(file_damage::difference(file_damage::read_file(name), before), "") << k.name;
    }
}

TEST_F(RecordDamage, DamagedFilesGiveStatusesAndWalksEnd) {
    std::mt19937 rng(60107);
    const int rounds = velk_test::rounds(12, 200);
    for (const Kind& k : kinds()) {
        // Called for the file it leaves on disk; the returned records are not used. The file is
        // then closed with the rest of layer 9 before its bytes are read.
        sound_records(k.type);
        int16_t result = 0;
        SCH_MD_ALLE(int16_t{0}, int16_t{9}, result);
        // The name is 12 characters long, the length given when opening, and the array leaves room
        // for the terminator that the stream and std::remove rely on.
        char name[14];
        MDNAME(k.type, int16_t{9}, name, 14);
        const std::string sound = file_damage::read_file(name);
        ASSERT_FALSE(sound.empty()) << k.name;
        for (int i = 0; i < rounds; ++i) {
            const std::string bad = file_damage::damage(sound, rng, sound.size());
            {
                // The inner block ends the stream's life, so the damaged bytes are written out
                // before the record layer opens the file.
                std::ofstream out(name, std::ios::binary | std::ios::trunc);
                out.write(bad.data(), static_cast<std::streamsize>(bad.size()));
            }
            const int16_t ro = MDB_AUF(int16_t{2}, name, 12);
            // Refusing to open a damaged file is an accepted outcome. If it opens, numbers 1 to 4
            // are tried whether or not they exist, and only the guard band counts.
            if (ro > 0) {
                for (int32_t r = 1; r <= 4; ++r) {
                    bool intact = false;
                    k.read(ro, static_cast<int16_t>(r), intact);
                    EXPECT_TRUE(intact) << k.name << " round " << i;
                }
                MDB_ZU(int16_t{0}, ro);
            }
            EXPECT_EQ(file_damage::difference(file_damage::read_file(name), bad), "") << k.name << " round " << i;
        }
        // The walks over the last damaged file end with a status. A file
        // damaged in its version record is refused with a message that
        // waits for its answer: the keys are there.
        std::string answers;
        for (int n = 0; n < 20; ++n) answers += "<Enter>\n";
        script(answers);
        LVERWI();
        int16_t status = 0;
        PVWSCI(int16_t{1}, int16_t{9}, status);
        for (auto walk : {POL_VZR32, BAM_VZR32, OBJ_VZR32, SYM_VZR32, TXT_VZR32})
            walk(int16_t{0}, 0, int16_t{9}, 0, status);
        SCH_MD_ALLE(int16_t{0}, int16_t{9}, result);
        // Each pass walks every type on layer 9, so a damaged file left behind would be walked
        // again in the next kind's turn.
        std::remove(name);
        LVERWI();
    }
}

TEST_F(RecordDamage, NoWriterTakesANumberAbove32767) {
    const std::string name = "FULL.MD7";
    const int16_t set =
        MDB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()), int16_t{1}, int16_t{0}, int16_t{1});
    ASSERT_GT(set, 0);
    const uint8_t word[2] = {1, 0};
    for (int32_t r = 1; r <= 32767; ++r) {
        // The writer takes the number by reference, so it gets a copy and the loop counter stays
        // untouched.
        int32_t n = r;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, n, velk::to_addr(word), int16_t{2}, int16_t{0}), 0);
    }
    ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    const std::string before = file_damage::read_file(name);
    const int16_t h = MDB_AUF(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()));
    ASSERT_GT(h, 0);
    // The highest number is now 32767, the largest an int16_t holds. The next would be 32768,
    // which no int16_t record variable could carry back.
    ASSERT_EQ(MDB_INFO(int16_t{1}, h), 32767);

    std::vector<double> points = {0, 0, 1, 1};
    // The writers are handed a buffer of full size although the header counts only two points.
    points.resize(2 * sitelib::kPolygonBufferPoints);
    sitelib::PolygonHeader ph{2, 0, 0, 0, 1};
    Line line;
    line.add(kStraight, point(0, 0)).add(kStraight, point(1, 0)).end();
    alignas(8) sitelib::TreeRecord t{};
    BAUM_INI(t);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    sitelib::SymbolRecord s{};
    SYMB_INI(s);
    s.number = 1;
    alignas(8) sitelib::TextRecord x{};
    TXT_DINI(x);
    uint8_t bytes[4] = {};
    sitelib::BufferDescriptor d{velk::to_addr(bytes), 4, 4};
    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    sitelib::HatchingHeader hh{0, 1, 0, 0, 1};
    struct Case {
        const char* what;
        // The lambdas capture by reference and are called while the handle and all the prepared
        // records are still in scope.
        std::function<int16_t(int16_t&)> write;
    } cases[] = {
        {"line", [&](int16_t& r) { return PDEF_SHR_WC(int16_t{0}, h, r, line.work(), ph, points.data(), int16_t{1}); }},
        {"polygon", [&](int16_t& r) { return PPOL_SHR_WC(int16_t{0}, h, r, ph, points.data(), int16_t{1}); }},
        {"tree", [&](int16_t& r) { return BAUM_SHR32(int16_t{0}, h, r, int16_t{1}, t); }},
        {"group", [&](int16_t& r) { return OBJ_SHR32(int16_t{0}, h, r, int16_t{1}, g); }},
        {"symbol", [&](int16_t& r) { return SYMB_SHR32(int16_t{0}, h, r, int16_t{1}, s); }},
        {"embankment", [&](int16_t& r) { return BDEF_SHR(int16_t{0}, h, r, d, int16_t{1}); }},
        {"hatching", [&](int16_t& r) { return BPOL_SHR_WC(int16_t{0}, h, r, hh, strokes.data(), int16_t{1}); }},
        {"text", [&](int16_t& r) { return TXT_DSHR32(int16_t{0}, h, r, int16_t{1}, x, 1.0f); }},
        {"text, graphic", [&](int16_t& r) { return TXT_DSHR(int16_t{0}, h, r, int16_t{1}, x, 1.0f); }},
    };
    for (const Case& c : cases) {
        // Asking for a new number is what triggers the refusal. The variable must still be 0
        // afterwards, so a caller never holds a number that was not stored.
        int16_t record = 0;
        EXPECT_EQ(c.write(record), -255) << c.what;
        EXPECT_EQ(record, 0) << c.what;
    }
    EXPECT_EQ(MDB_INFO(int16_t{1}, h), 32767);
    ASSERT_EQ(MDB_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(file_damage::difference(file_damage::read_file(name), before), "");

    // A text that lands on 32767 is stored and reported with -255.
    const int16_t again = MDB_AUF(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()));
    // Removing the last record lets the next new one take 32767 again.
    ASSERT_EQ(MDB_LOE(int16_t{0}, again, int32_t{32767}), 0);
    int16_t record = 0;
    x.characters = 3;
    // For this writer -255 does not mean that nothing was stored: the record number tells the
    // cases apart, 0 in the full file above and 32767 here.
    EXPECT_EQ(TXT_DSHR32(int16_t{0}, again, record, int16_t{1}, x, 1.0f), -255);
    EXPECT_EQ(record, 32767);
    EXPECT_EQ(MDB_INFO(int16_t{1}, again), 32767);
    MDB_ZU(int16_t{2}, again);
}

}  // namespace
