// Foreign formats: definitions made here through the record routines, read
// and written through the file object with bound variables; conversions of
// the instance; protocol messages; damaged definition files.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "../../../tests/support/file_damage.h"
#include "../../store/tests/store_fixture.h"
#include "../src/foreign_internal.h"
#include "block/stb.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "sitelib/foreign.h"
#include "sitelib/protocol.h"
#include "velk/le.h"

namespace {

// A list-store image built record by record.
struct List {
    // The image as built so far, without the closing zero length byte; done() adds that to a copy.
    std::string bytes;
    // A section header has the form of a record: length 3, type 255 and one data byte with the
    // section number. The records that follow belong to it until the next header.
    List& section(int n) {
        bytes += std::string{char(3), char(255), char(n)};
        return *this;
    }
    // The length byte counts itself and the type byte, so two bytes of data give a length of 4. It
    // is a single byte, which limits the data to 253 bytes; a longer text would wrap the length
    // and shift whatever follows it. The reference returned lets calls be chained.
    List& rec(int type, const std::string& data) {
        bytes += char(data.size() + 2);
        bytes += char(type);
        bytes += data;
        return *this;
    }
    // A record length of 0 ends the list. The zero goes on a copy, so the builder itself stays
    // open for further records.
    std::string done() const { return bytes + '\0'; }
};
// Low byte first: 300 becomes 0x2c 0x01.
std::string i16(int v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; }
// Built from two 16-bit halves, low half first. The masks keep the bit pattern of negative
// numbers, so -7 becomes f9 ff ff ff.
std::string i32(int32_t v) { return i16(v & 0xffff) + i16((v >> 16) & 0xffff); }
// Brings a text to exactly n bytes, filled with zeros or cut. A text that already has n or more
// bytes ends up without a closing zero, so n has to count the zero where one is wanted: text("P1",
// 3) is P, 1, 0.
std::string text(const std::string& s, size_t n) {
    std::string t = s;
    t.resize(n, '\0');
    return t;
}

// One field of a record description, in the order in which the tests list it in braces. The
// members with defaults may be left off at the end of such a list, so a new member belongs at the
// end or existing lists change their meaning.
struct Field {
    // The section number of the field in the list. Number 1 is the field a line is recognised by;
    // the tests give it an identification value and bind no variable to it.
    int number;
    std::string name;
    // The type and length describe the value in memory, the width the characters it takes in the
    // data line: a text of width 2 has length 3 with its zero, a real has length 8 whatever its
    // width.
    int type, length, width, decimals = 0, alignment = 0, flags = 0;
    std::vector<std::array<int, 3>> pieces;  // column, length, line
    // The value a line must hold to be recognised, in the memory form of the field's type:
    // zero-padded text, i32() or f64(). Left empty, the field gets no record 10.
    std::string identification = {};
    // In the export flags 1 makes the value required, as the export test shows with REQ.VBF.
    int export_flags = 0, import_flags = 0, kind = 1;
};
// Writes one field as a section. The fixed records 1, 2, 3, 5 and 7 come first, the identification
// as record 10 if there is one, then the pieces.
void add_field(List& l, const Field& f) {
    l.section(f.number);
    l.rec(1, i16(f.kind) + text(f.name, 41));
    l.rec(2, i16(f.export_flags));
    l.rec(3, i16(f.import_flags));
    l.rec(5, i16(f.type) + i32(f.length));
    // 16 bytes: width 4, decimals 2, alignment 2, one byte of flags and 7 zero bytes.
    l.rec(7, i32(f.width) + i16(f.decimals) + i16(f.alignment) + char(f.flags) + std::string(7, '\0'));
    if (!f.identification.empty()) l.rec(10, f.identification);
    // Pieces take the record types from 20 upwards in their given order, which is also the order
    // in which the characters of the field are spread over them.
    int t = 20;
    for (const auto& p : f.pieces)
        l.rec(t++, i16(0) + i16(p[1]) + i32(0) + i32(p[0]) + i32(p[2]) + std::string(45, '\0'));
}
// The two records before the first section belong to the description as a whole, the first of them
// holding its name in 41 bytes. The fields follow, one section each.
std::string description(const std::string& name, const std::vector<Field>& fields) {
    List l;
    l.rec(1, text(name, 41)).rec(2, std::string(15, '\0'));
    for (const Field& f : fields) add_field(l, f);
    return l.done();
}
// A parameter the program can bind a variable to, with the fields that supply it, written as
// "description>field".
struct Parameter {
    std::string name;
    int type, length;
    std::vector<std::string> fields;
};
// One section per parameter, numbered from 1 in list order: record 1 holds type, length and the
// name in 82 bytes, records from 10 upwards the field names. A field name is padded to 164 bytes,
// which with its two head bytes gives a length of 166 and still fits the length byte.
std::string assignments(const std::vector<Parameter>& ps) {
    List l;
    int s = 1;
    for (const Parameter& p : ps) {
        l.section(s++);
        l.rec(1, i16(p.type) + i32(p.length) + text(p.name, 82));
        int t = 10;
        for (const std::string& q : p.fields) l.rec(t++, text(q, 164));
    }
    return l.done();
}
// Fills section 2, the phase the export tests open by that number. The entries from type 10
// upwards name description records by their number in the definition file, so phases({1}) means
// the record written first.
std::string phases(const std::vector<int32_t>& data_records) {
    List l;
    l.section(2);
    int t = 10;
    for (int32_t r : data_records) l.rec(t++, i16(1) + i32(r));
    return l.done();
}

constexpr int16_t kApplication = 256;

// The helpers are static and work on files in the current directory. A test first makes a
// definition, then opens a format on it, binds variables, reads records or runs phases, and closes
// the format before it reads the protocol with messages().
class ForeignFormats : public store_test::StoreTest {
  protected:
    void TearDown() override {
        rt::reset_io();
        StoreTest::TearDown();
    }
    // The point format: "P1" in columns 1-2 identifies a point; number in
    // 4-11, easting with implied point in 13-18, code in 20-22. Lines of
    // any other kind are remarks. `real_flags` are the easting's export flags.
    static void make_definition(const std::string& name, int real_export_flags = 0, bool second_fallback = false) {
        // Mode 1 makes a new definition file, mode 2 opens an existing one. An ASSERT in this
        // helper leaves just the helper, not the calling test, which goes on and fails at its own
        // first open.
        const int16_t d = VBFF_AUF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), kApplication);
        ASSERT_GT(d, 0);
        // The order matters. The records are numbered from 1 as they are written, so PUNKT is
        // record 1, which the phase refers to, and REST is record 2, which a later test deletes.
        // PUNKT has an identification, REST has none. Punkt>Zweite shares a field with Punkt>Code,
        // and Rest>Text is shorter than its field (21 against 31), so that binding meets a taken
        // field and a cut value.
        std::vector<std::pair<int16_t, std::string>> records = {
            {sitelib::kDefRecord,
             description("PUNKT",
                         {{1, "Kennung", sitelib::kTypeText, 3, 2, 0, 0, 0, {{{1, 2, 1}}}, text("P1", 3)},
                          {2, "Nummer", sitelib::kTypeText, 17, 8, 0, 0, 0, {{{4, 8, 1}}}},
                          {3, "Rechts", sitelib::kTypeReal, 8, 6, 2, 0, 2, {{{13, 6, 1}}}, "", real_export_flags},
                          {4, "Code", sitelib::kTypeInteger, 4, 3, 0, 0, 0, {{{20, 3, 1}}}}})},
            {sitelib::kDefRecord,
             description("REST", {{2, "Text", sitelib::kTypeText, 31, 30, 0, 0, 0, {{{1, 30, 1}}}}})},
            {sitelib::kDefAssignments, assignments({{"Punkt>Nummer", sitelib::kTypeText, 17, {"PUNKT>Nummer"}},
                                                    {"Punkt>Rechts", sitelib::kTypeReal, 8, {"PUNKT>Rechts"}},
                                                    {"Punkt>Code", sitelib::kTypeInteger, 4, {"PUNKT>Code"}},
                                                    {"Punkt>Zweite", sitelib::kTypeInteger, 4, {"PUNKT>Code"}},
                                                    {"Rest>Text", sitelib::kTypeText, 21, {"REST>Text"}}})},
            {sitelib::kDefPhases, phases({1})},
        };
        // ANDERS goes in behind REST, so PUNKT keeps number 1 and the phase stays valid; the
        // assignments and the phases move up by one.
        if (second_fallback)
            records.insert(records.begin() + 2,
                           {sitelib::kDefRecord,
                            description("ANDERS", {{2, "Text", sitelib::kTypeText, 11, 10, 0, 0, 0, {{{1, 10, 1}}}}})});
        // Each record is handed over with number 0 and so is added as a new one, behind those
        // written before it.
        for (auto& [type, data] : records) {
            int32_t record = 0;
            ASSERT_EQ(
                VBFF_SHR(int16_t{0}, d, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()), type),
                0);
        }
        // Closing with 0 writes the definition; the copy test further down closes with 2 where the
        // file has to stay as it is.
        ASSERT_EQ(VBFF_ZU(int16_t{0}, d), 0);
    }
    // Mode 1 imports from the data file, mode 2 exports to it. The answer is a handle above 0 or a
    // negative status. Names go over as address and length, so they need no closing zero.
    static int16_t open(int16_t mode, const std::string& def, const std::string& data) {
        return FF_AUF(mode, def.data(), static_cast<int32_t>(def.size()), data.data(),
                      static_cast<int32_t>(data.size()), kApplication);
    }
    // Hands over the address of the variable, not its value: later reads write through it and
    // phases read through it. The variable must therefore stay in place until the format is
    // closed, and must have the size the definition gives the parameter, 17 bytes for Punkt>Nummer
    // and 21 for Rest>Text.
    static int16_t bind(int16_t ff, const std::string& parameter, void* variable) {
        return FF_ZVAR(int16_t{0}, ff, parameter.data(), static_cast<int32_t>(parameter.size()), int32_t{0},
                       static_cast<int32_t>(velk::to_addr(variable)));
    }
    // Binary mode keeps the line ends as given. The stream is a temporary and closes at the end of
    // the statement, so the file is complete when put() returns.
    static void put(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    static int16_t protocol() {
        // The typed variable makes the compiler check the signature of FF_PRTSORT; the cast below
        // would accept a function of another form without a word.
        const StbCompare sort = FF_PRTSORT;
        return PROT_AUF(int16_t{0}, "FF.PRT", 6, int16_t{sitelib::kForeignKeySize},
                        static_cast<int32_t>(reinterpret_cast<uintptr_t>(sort)), int16_t{0}, int16_t{0});
    }
    // The messages of a closed protocol, one entry line each.
    // The protocol handed to the format; one that could not be (refused
    // memory) is closed with the format, so the failing test leaves no file
    // open. Failing already, their answers add nothing.
    static bool protocol_taken(int16_t ff, int16_t p) {
        if (FF_PRT(int16_t{0}, ff, p) == 0) return true;
        (void)FF_ZU(int16_t{0}, ff);
        (void)PROT_ZU(int16_t{0}, p);
        return false;
    }
    // Asks for the file name while the protocol is still open, closes it and then reads the file.
    // The handle is used up by this, and the format writing to the protocol has to be closed
    // before.
    static std::string messages(int16_t p) {
        const std::string file = sitelib::protocol_file(p);
        PROT_ZU(int16_t{0}, p);
        return bytes(file);
    }
};

// Reads five lines through PUNKT and REST. Bindings that succeed, clash, are too short or do not
// exist come first, as each leaves its own message in the protocol that is checked at the end.
TEST_F(ForeignFormats, ImportRecognisesRecordsAndHandsValuesOver) {
    make_definition("PKT.VBF");
    // Two full points, a remark, an empty line and a point whose easting in columns 13-18 holds
    // the letter x. The last line comes fifth, which is the line number expected in the message.
    put("IN.TXT", "P1 00001234 012345   7\r\nHallo Welt\r\nP1 00000009 000001  12\r\n\r\nP1 x        0x2345   1\r\n");
    const int16_t ff = open(1, "PKT.VBF", "IN.TXT");
    ASSERT_GT(ff, 0);
    const int16_t p = protocol();
    ASSERT_TRUE(protocol_taken(ff, p));
    char number[17] = {}, remark[21] = {};
    double easting = 0;
    int32_t code = 0, second = 0;
    EXPECT_EQ(bind(ff, "PUNKT>nummer", number), 0);  // the case of a name does not matter
    EXPECT_EQ(bind(ff, "Punkt>Rechts", &easting), 0);
    EXPECT_EQ(bind(ff, "Punkt>Code", &code), 0);
    EXPECT_EQ(bind(ff, "Punkt>Zweite", &second), -2);  // the field is taken
    EXPECT_EQ(bind(ff, "Rest>Text", remark), 0);       // shorter: bound with a warning
    EXPECT_EQ(bind(ff, "Punkt>Fehlt", &second), -1);
    EXPECT_EQ(bind(ff, "", &second), -1);  // an empty name fills its place in the message

    char name[41];
    // The answer counts the bound variables that were filled: number, easting and code make 3, a
    // remark makes 1. The identification is not counted.
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 3);
    EXPECT_STREQ(name, "PUNKT");
    EXPECT_STREQ(number, "00001234");
    // Columns 13-18 hold "012345"; the point implied before the last two digits gives 0123.45.
    EXPECT_DOUBLE_EQ(easting, 123.45);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 1);
    EXPECT_STREQ(name, "REST");
    EXPECT_STREQ(remark, "Hallo Welt          ");  // the field's width, cut to the variable
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 3);
    // "000001" with two implied decimals is 0.01.
    EXPECT_DOUBLE_EQ(easting, 0.01);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 1);   // the empty line is a remark
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), -3);  // an easting that does not read
    // The count includes the line that failed to read, so it is 5 and not 4.
    EXPECT_EQ(FF_INFO(int16_t{10}, ff), 5);
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), -1);
    EXPECT_EQ(FF_INFO(int16_t{1}, ff), 1);
    EXPECT_EQ(FF_INFO(int16_t{2}, ff), kApplication);
    EXPECT_EQ(FF_ZU(int16_t{0}, ff), 0);
    const std::string m = messages(p);
    // The leading blanks keep a number from matching the tail of a longer one.
    for (const char* expected : {"  201", "  203", "  208", "  202", "  211"})
        EXPECT_NE(m.find(expected), std::string::npos) << expected << "\n" << m;
    // \x81 is the small u with two dots in DOS code pages 437 and 850. The letter r after it is no
    // hexadecimal digit, so the escape ends where it should.
    EXPECT_NE(m.find("Lesefehler f\x81r Formatparameter PUNKT>Rechts ab Zeile 5"), std::string::npos) << m;
    EXPECT_NE(m.find("VELKOR-Parameter Punkt>Fehlt nicht zugeordnet"), std::string::npos) << m;
    // A # left in the text would be a place for a name or number that nothing filled.
    EXPECT_EQ(m.find('#'), std::string::npos) << m;
    // An import leaves its data file in place; replacing the file on closing belongs to exports.
    EXPECT_TRUE(std::filesystem::exists("IN.TXT"));
}

TEST_F(ForeignFormats, LinesOutsideEveryDescription) {
    // One description without field 1 takes what no other fits; a second
    // one before a fit makes the search fail.
    make_definition("ONE.VBF");
    // The flag adds ANDERS, a second description without an identification beside REST.
    make_definition("TWO.VBF", 0, true);
    put("IN.TXT", "xx unbekannt\r\nP1 00000001 000100   1\r\n");
    struct Case {
        const char* definition;
        int16_t first, second;
    };
    // In ONE.VBF the unknown line goes to REST and fills its one variable, hence 1. In TWO.VBF
    // both REST and ANDERS could take it, hence -10. The point line gives 3 in both cases: PUNKT
    // stands before the two others and fits first, and the failed line was used up, so reading
    // goes on behind it.
    for (const Case& c : {Case{"ONE.VBF", 1, 3}, Case{"TWO.VBF", -10, 3}}) {
        const int16_t ff = open(1, c.definition, "IN.TXT");
        ASSERT_GT(ff, 0);
        char number[17] = {}, remark[21] = {}, name[41];
        double easting = 0;
        int32_t code = 0;
        // The answers of the bindings are not looked at here; one that failed would show as a
        // smaller count below.
        bind(ff, "Punkt>Nummer", number);
        bind(ff, "Punkt>Rechts", &easting);
        bind(ff, "Punkt>Code", &code);
        bind(ff, "Rest>Text", remark);
        EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), c.first) << c.definition;
        EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), c.second) << c.definition;
        FF_ZU(int16_t{0}, ff);
    }
}

TEST_F(ForeignFormats, RecordNamesFillTheCallersBufferWithZeros) {
    // Buffers shorter than the name, as long and far longer: the name cut to
    // the buffer, zeros after it, nothing past it.
    make_definition("PKT.VBF");
    // Covers a cut name (1 and 3), the exact length of PUNKT (5), one zero behind it (6) and
    // buffers up to and beyond the 41 bytes the name has in the description.
    const int sizes[] = {1, 3, 5, 6, 8, 17, 41, 64, 65, 100};
    std::string lines;
    // One line for each size, so that no read below meets the end of the file.
    for (size_t i = 0; i < std::size(sizes); ++i) lines += "P1 00000001 000100   1\r\n";
    put("IN.TXT", lines);
    const int16_t ff = open(1, "PKT.VBF", "IN.TXT");
    ASSERT_GT(ff, 0);
    for (const int size : sizes) {
        // Four bytes of x stand behind the size that is told to the routine; they show a write
        // past the end.
        std::string name(static_cast<size_t>(size) + 4, 'x');
        // Nothing is bound, so a line that was recognised answers 0, which is no error.
        EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name.data(), size), 0);
        // Size 3 expects "PUN" and size 8 "PUNKT" with three zeros, both followed by the untouched
        // xxxx.
        std::string want = std::string("PUNKT").substr(0, static_cast<size_t>(size));
        want.resize(static_cast<size_t>(size), '\0');
        EXPECT_EQ(name, want + "xxxx") << size;
    }
    FF_ZU(int16_t{0}, ff);
}

TEST_F(ForeignFormats, ExportWritesThePhaseAndReplacesTheFileWhenClosed) {
    make_definition("PKT.VBF");
    // An old data file, to show at which moment the export replaces it.
    put("OUT.TXT", "alt\r\n");
    const int16_t ff = open(2, "PKT.VBF", "OUT.TXT");
    ASSERT_GT(ff, 0);
    const int16_t p = protocol();
    FF_PRT(int16_t{0}, ff, p);
    char number[17] = "4711";
    double easting = 123.45;
    int32_t code = 12345;
    EXPECT_EQ(bind(ff, "Punkt>Nummer", number), 0);
    EXPECT_EQ(bind(ff, "Punkt>Rechts", &easting), 0);
    EXPECT_EQ(bind(ff, "Punkt>Code", &code), 0);
    // A line is written in three steps: open the phase, take over the current values of the
    // variables, close the phase. Values changed after FF_PHAS no longer reach the line.
    EXPECT_EQ(FF_PHAUF(int16_t{0}, ff, int16_t{2}), 0);
    EXPECT_EQ(FF_PHAS(int16_t{0}, ff, int16_t{2}, "PUNKT", 5), 0);
    easting = sitelib::kUndefinedReal;  // contributes nothing: the value taken before stays
    EXPECT_EQ(FF_PHAS(int16_t{0}, ff, int16_t{2}, "Punkt", 5), 0);
    EXPECT_EQ(FF_PHZU(int16_t{0}, ff, int16_t{2}), 0);
    EXPECT_EQ(bytes("OUT.TXT"), "alt\r\n");  // still the old file while writing
    EXPECT_EQ(FF_ZU(int16_t{0}, ff), 0);
    // The number fills columns 4-11 from the left. The easting 123.45 is written without its point
    // as 12345 from column 13 on, and the code 12345 is cut to its three columns as 123, which the
    // message 214 below reports.
    EXPECT_EQ(bytes("OUT.TXT"), "P1 4711     12345  123\r\n");
    const std::string m = messages(p);
    EXPECT_NE(m.find("  214"), std::string::npos) << m;
    EXPECT_NE(m.find("Formatparameter PUNKT>Code verk"), std::string::npos) << m;

    // An undefined required value ends the phase; an export that wrote
    // nothing leaves no file.
    make_definition("REQ.VBF", 1);
    const int16_t r = open(2, "REQ.VBF", "OUT.TXT");
    const int16_t q = protocol();
    FF_PRT(int16_t{0}, r, q);
    // easting still holds the undefined value set above, and REQ.VBF makes just this field
    // required.
    EXPECT_EQ(bind(r, "Punkt>Rechts", &easting), 0);
    EXPECT_EQ(FF_PHAUF(int16_t{0}, r, int16_t{2}), 0);
    // Taking the values succeeds even so; the missing one shows when the phase is closed.
    EXPECT_EQ(FF_PHAS(int16_t{0}, r, int16_t{2}, "Punkt", 5), 0);
    EXPECT_EQ(FF_PHZU(int16_t{0}, r, int16_t{2}), -10);
    EXPECT_EQ(FF_INFO(int16_t{10}, r), 0);
    EXPECT_EQ(FF_ZU(int16_t{0}, r), 0);
    // The first export left a file under this name. Closing without a line written removes it,
    // unlike a failed write, which keeps the old file.
    EXPECT_FALSE(std::filesystem::exists("OUT.TXT"));
    // The .$$$ name is the work file that lines go to until the close.
    EXPECT_FALSE(std::filesystem::exists("OUT.TXT.$$$"));
    EXPECT_NE(messages(q).find("  213"), std::string::npos);
}

TEST_F(ForeignFormats, OpeningAndTheFileObjectsQuestions) {
    make_definition("PKT.VBF");
    // The mode is checked before the files: neither a missing data file nor the sound definition
    // changes the -5.
    EXPECT_EQ(open(3, "PKT.VBF", "X.TXT"), -5);
    EXPECT_EQ(open(1, "FEHLT.VBF", "X.TXT"), -2);
    // Another version of the header is refused.
    const int16_t d = VBFF_AUF(int16_t{1}, "ALT.VBF", 7, kApplication);
    uint8_t header[100];
    VBFF_FMTHINI(int16_t{0}, d, header);
    // The first two bytes of the header hold the version, low byte first. Changing them alone is
    // enough to have the file refused.
    EXPECT_EQ(velk::get_i16(header), 7500);
    velk::put_le16(header, 7400);
    EXPECT_EQ(VBFF_FMTHSHR(int16_t{0}, d, header), 0);
    VBFF_ZU(int16_t{0}, d);
    // The definition object gives the reason, -4. The format's own open answers -2, the same as
    // for a definition that is missing.
    EXPECT_EQ(VBFF_AUF(int16_t{2}, "ALT.VBF", 7, kApplication), -4);
    EXPECT_EQ(open(1, "ALT.VBF", "X.TXT"), -2);

    // The data file need not exist for an import to open; a missing one shows at the first read.
    const int16_t ff = open(1, "PKT.VBF", "/tmp/ANDERS.TXT");
    ASSERT_GT(ff, 0);
    EXPECT_EQ(FF_INFOTWR(int16_t{0}, ff, "Beschreibung", 12), -2);  // neither this project nor the system's
    char name[24], description[40];
    EXPECT_EQ(FF_INFOTRD(int16_t{0}, ff, name, sizeof name, description, sizeof description), -1);
    // Without a description the buffer is filled with blanks, not zeros, over its full 40 bytes.
    EXPECT_EQ(std::string(description, 40), std::string(40, ' '));
    FF_ZU(int16_t{0}, ff);

    char app[41];
    const int16_t v = VBFF_AUF(int16_t{2}, "PKT.VBF", 7, kApplication);
    EXPECT_EQ(VBFF_AWNAME(int16_t{0}, v, app, sizeof app), 0);
    // Compares the start of the buffer and leaves open what fills the rest.
    EXPECT_EQ(std::string(app, 10), "Punktliste");
    EXPECT_EQ(VBFF_PHNAME(int16_t{0}, v, int16_t{2}, app, sizeof app), 0);
    EXPECT_EQ(std::string(app, 13), "Phase - Daten");
    EXPECT_EQ(VBFF_PHNAME(int16_t{0}, v, int16_t{4}, app, sizeof app), -1);
    VBFF_ZU(int16_t{0}, v);
}

// The objects answer the messages of their routines as the routines do: the
// links (other handle and link number; 1 gets, 0 sets), the information
// keys and the data file's description; an unknown link is refused.
TEST_F(ForeignFormats, TheObjectsAnswerTheMessagesOfTheirRoutines) {
    make_definition("PKT.VBF");
    const int16_t ff = open(1, "PKT.VBF", "/tmp/ANDERS.TXT");
    ASSERT_GT(ff, 0);
    const int16_t p = protocol();
    ASSERT_TRUE(protocol_taken(ff, p));
    // The message takes the direction through a pointer, so these need an address, and the
    // const_casts below are there because its parameters are not const.
    const int16_t get = 1, set = 0;
    // Asks an object for one of its links. words[1] carries the link number in and words[0] the
    // handle out. A failed answer is moved down by 1000, so it cannot be taken for a handle or an
    // empty link: -1 comes back as -1001.
    const auto linked = [&](int16_t object, int16_t message, int16_t link) {
        int16_t words[2] = {0, link};
        const int32_t answer = POZ_CALL(message, object, words, const_cast<int16_t*>(&get));
        return answer == 0 ? int32_t{words[0]} : answer - 1000;
    };
    // The message and the routine have to agree on each key, so the values themselves are not
    // spelled out here.
    for (const int16_t key : {1, 2, 10, 7}) {
        int16_t k = key;
        EXPECT_EQ(POZ_CALL(int16_t{10040}, ff, &k, nullptr), FF_INFO(key, ff)) << key;
    }
    const int32_t definition = linked(ff, 10000, 1), instance = linked(ff, 10000, 2);
    ASSERT_GT(definition, 0);
    ASSERT_GT(instance, 0);
    // The protocol was handed to the format alone; the checks below find it at the definition and
    // the instance too.
    EXPECT_EQ(linked(ff, 10000, 4), p);
    EXPECT_GT(linked(ff, 10000, 3), 0);
    EXPECT_EQ(linked(ff, 10000, 5), -1001);
    const auto def = static_cast<int16_t>(definition), inst = static_cast<int16_t>(instance);
    // Message numbers belong to the kind of object: 10040 asks a definition for a link but asked
    // the format for information above, and the format and the instance give links under 10000.
    EXPECT_EQ(linked(def, 10040, 1), instance);
    EXPECT_EQ(linked(def, 10040, 3), p);
    EXPECT_EQ(linked(inst, 10000, 1), definition);
    EXPECT_EQ(linked(inst, 10000, 3), p);
    EXPECT_EQ(linked(inst, 10000, 4), -1001);
    int16_t key = 2;
    EXPECT_EQ(POZ_CALL(int16_t{10150}, def, &key, nullptr), kApplication);
    // Setting the instance's protocol link through the message.
    int16_t words[2] = {0, 3};
    // Handle 0 with link 3 takes the protocol away from the instance.
    EXPECT_EQ(POZ_CALL(int16_t{10000}, inst, words, const_cast<int16_t*>(&set)), 0);
    // Starts at -1, so the 0 below must have been written by the call.
    int16_t now = -1;
    EXPECT_EQ(FBFF_PRT(int16_t{1}, inst, now), 0);
    EXPECT_EQ(now, 0);
    // The data file lies outside both projects: no description, as the
    // routines answer.
    char description[40] = {'B', 'e', 's', 'c', 'h', 'r'};
    EXPECT_EQ(POZ_CALL(int16_t{10020}, ff, description, nullptr), -2);
    char name[24];
    // The buffer still holds "Beschr" at this point, so the blanks expected next prove that the
    // failed read cleared it.
    EXPECT_EQ(POZ_CALL(int16_t{10030}, ff, name, description), -1);
    EXPECT_EQ(std::string(description, 40), std::string(40, ' '));
    // Closing answers as the close of an object opened alike.
    const int16_t twin = open(1, "PKT.VBF", "/tmp/ANDERS.TXT");
    ASSERT_GT(twin, 0);
    // The twin was opened the same way and serves as the measure: message 10050 must answer what
    // FF_ZU answers for it.
    EXPECT_EQ(POZ_CALL(int16_t{10050}, ff, nullptr, nullptr), FF_ZU(int16_t{0}, twin));
    // The message closes the parts but leaves the object itself, so its handle can still be asked,
    // here for link 3, which had a handle above. POZ_LOE then removes the object.
    EXPECT_EQ(POZ_CALL(int16_t{10000}, ff, words, const_cast<int16_t*>(&get)), 0);
    EXPECT_EQ(words[0], 0) << "the closed object's parts are gone";
    POZ_LOE(ff);
    // The protocol belongs to the test and not to the format, so it is closed here, after the
    // format that used it.
    PROT_ZU(int16_t{0}, p);
}

// A record the host deleted leaves a gap in the definition's numbers; the
// work copy an import runs on still holds every record after it.
TEST_F(ForeignFormats, ADeletedRecordLeavesTheRecordsAfterItInTheWorkCopy) {
    make_definition("PKT.VBF");
    const int16_t v = VBFF_AUF(int16_t{2}, "PKT.VBF", 7, kApplication);
    ASSERT_GT(v, 0);
    // Leaves the numbers 1, 3 and 4: the assignments and phases now stand behind the gap.
    ASSERT_EQ(VBFF_LOE(int16_t{0}, v, int32_t{2}), 0);  // the remark description
    ASSERT_EQ(VBFF_ZU(int16_t{0}, v), 0);
    put("IN.TXT", "P1 00000007 000250   4\r\nHallo\r\n");
    const int16_t ff = open(1, "PKT.VBF", "IN.TXT");
    ASSERT_GT(ff, 0);
    char number[17] = {}, name[41];
    double easting = 0;
    // Finding this parameter needs the assignments record behind the gap. A work copy that stopped
    // at the first missing number would fail here.
    EXPECT_EQ(bind(ff, "Punkt>Nummer", number), 0);
    EXPECT_EQ(bind(ff, "Punkt>Rechts", &easting), 0);
    // Number and easting are bound but the code is not, hence 2.
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 2);
    EXPECT_STREQ(number, "00000007");
    EXPECT_DOUBLE_EQ(easting, 2.5);
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), 0);  // no description for it now
    EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), -1);
    EXPECT_EQ(FF_ZU(int16_t{0}, ff), 0);
}

// The data file tells the packed date and time its directory entry had
// when it was opened; an afternoon time is no negative status.
TEST_F(ForeignFormats, DataFileTellsTheDateAndTimeOfItsEntry) {
    // Two lines of four characters with their line ends make the 12 bytes expected below.
    put("D.TXT", "eins\r\nzwei\r\n");
    // The packed form of a FAT directory entry: years since 1980, month and day; hours, minutes
    // and seconds in steps of two, so the last 5 means 10 seconds. The time 17:42:10 comes to
    // 36165, which is above 32767 and would be negative as a 16-bit number.
    const uint16_t date = ((2024 - 1980) << 9) | (3 << 5) | 5, time = (17 << 11) | (42 << 5) | 5;
    const int64_t at = plat::time_from_fat(date, time);
    // Access and modification time are set alike; utimensat takes both.
    const struct timespec times[2] = {{static_cast<time_t>(at), 0}, {static_cast<time_t>(at), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "D.TXT", times, 0), 0);
    const int16_t h = FFDAT_AUF(int16_t{1}, "D.TXT", 5, int16_t{64});
    ASSERT_GT(h, 0);
    EXPECT_EQ(FFDAT_INFO(int16_t{0}, h), 12);
    EXPECT_EQ(FFDAT_INFO(int16_t{2}, h), date);
    EXPECT_EQ(FFDAT_INFO(int16_t{3}, h), time);
    EXPECT_EQ(FFDAT_ZU(int16_t{0}, h), 0);
    // A file that is not there has no entry to tell.
    const int16_t missing = FFDAT_AUF(int16_t{1}, "FEHLT.TXT", 9, int16_t{64});
    // Opening succeeds without a file, so the handle alone says nothing about whether the file is
    // there.
    ASSERT_GT(missing, 0);
    EXPECT_EQ(FFDAT_INFO(int16_t{2}, missing), 0);
    EXPECT_EQ(FFDAT_INFO(int16_t{3}, missing), 0);
    FFDAT_ZU(int16_t{0}, missing);
}

// A data file that does not open is a read error on its first read, never
// the end of the file: an import of it must not end as 0 records read.
TEST_F(ForeignFormats, AnImportWhoseDataFileDoesNotOpenIsAReadError) {
    make_definition("PKT.VBF");
    put("HELD.TXT", "P1 00000001 000100   1\r\n");
    // An exclusive handle on HELD.TXT makes further opens fail, the second way for a data file not
    // to open.
    plat::OpenSpec exclusive;
    exclusive.access = plat::Access::kReadWrite;
    exclusive.share = plat::Share::kNone;
    // The test's own handle: closed however the test ends (a refused step
    // ends it at an ASSERT).
    struct Held {
        int32_t handle;
        ~Held() {
            if (handle > 0) (void)plat::file_close(handle);  // read only: nothing to lose
        }
    } held{plat::file_open("HELD.TXT", exclusive)};
    ASSERT_GT(held.handle, 0);
    for (const char* data : {"FEHLT.TXT", "HELD.TXT"}) {
        const int16_t ff = open(1, "PKT.VBF", data);
        ASSERT_GT(ff, 0) << data;
        char number[17] = {}, name[41];
        bind(ff, "Punkt>Nummer", number);
        // -2 is the read error; -1 would tell the caller that the import came to its end.
        EXPECT_EQ(FF_DSLS(int16_t{0}, ff, name, sizeof name), -2) << data;
        EXPECT_EQ(FF_INFO(int16_t{10}, ff), 0) << data;
        EXPECT_EQ(FF_ZU(int16_t{0}, ff), 0);
        // The same asked of the data file object underneath: it too must answer below its -1, with
        // the line buffer blanked.
        const int16_t h = FFDAT_AUF(int16_t{1}, data, static_cast<int32_t>(std::strlen(data)), int16_t{64});
        ASSERT_GT(h, 0);
        char line[8];
        EXPECT_LT(FFDAT_LES(h, velk::to_addr(line), int32_t{sizeof line}), -1) << data;
        EXPECT_EQ(std::string(line, sizeof line), std::string(sizeof line, ' '));
        FFDAT_ZU(int16_t{0}, h);
    }
    // Has to come before the file is read at the end, as the exclusive handle would keep that read
    // out as well. The 0 afterwards stops the destructor from closing the handle a second time.
    plat::file_close(held.handle);
    held.handle = 0;
    // The failed import must not have created the missing file.
    EXPECT_FALSE(std::filesystem::exists("FEHLT.TXT"));
    EXPECT_EQ(bytes("HELD.TXT"), "P1 00000001 000100   1\r\n");
}

// An export whose data-file write, cut or close fails (a full disk, a short
// write) leaves the old data file as it was and no work file, and FF_ZU
// says so; with nothing failing both lines are in the data file.
TEST_F(ForeignFormats, AnExportThatCouldNotBeWrittenKeepsTheOldDataFile) {
    make_definition("PKT.VBF");
    const std::string whole = "P1 4711     12345  123\r\nP1 4712     12345  123\r\n";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        // Lets the k-th matching file operation fail, with k going up by one each round. The first
        // round in which the fault is not reached has passed every step, so it checks the sound
        // result and ends the loop.
        for (int64_t k = 1;; ++k) {
            // Puts the old file back, so rounds start alike.
            put("OUT.TXT", "alt\r\n");
            const int16_t ff = open(2, "PKT.VBF", "OUT.TXT");
            ASSERT_GT(ff, 0);
            char number[17] = "4711";
            double easting = 123.45;
            int32_t code = 12345;
            // A binding that failed ends the test with the format closed.
            const int16_t bound[3] = {bind(ff, "Punkt>Nummer", number), bind(ff, "Punkt>Rechts", &easting),
                                      bind(ff, "Punkt>Code", &code)};
            if (bound[0] != 0 || bound[1] != 0 || bound[2] != 0) {
                // failing already: what the close answers adds nothing
                (void)FF_ZU(int16_t{0}, ff);
                FAIL() << bound[0] << " " << bound[1] << " " << bound[2];
            }
            // Armed after the open and the bindings, and for names ending in .$$$, so the count
            // runs over the operations on the work file from here on.
            plat::io_fail_arm(k, fault, "*.$$$");
            for (const char* n : {"4711", "4712"}) {
                // Copies the four digits and their zero into the variable that is already bound.
                std::memcpy(number, n, 5);
                // The phases may fail too, but their answers are passed over: the close has to
                // report the failure whichever step it hit.
                FF_PHAUF(int16_t{0}, ff, int16_t{2});
                FF_PHAS(int16_t{0}, ff, int16_t{2}, "Punkt", 5);
                FF_PHZU(int16_t{0}, ff, int16_t{2});
            }
            const int16_t rc = FF_ZU(int16_t{0}, ff);
            const bool fired = plat::io_fail_fired();
            // Disarmed before the checks, so neither they nor the next round's files meet the
            // fault.
            plat::io_fail_disarm();
            if (!fired) {
                EXPECT_EQ(rc, 0) << k;
                EXPECT_EQ(bytes("OUT.TXT"), whole) << k;
                EXPECT_FALSE(std::filesystem::exists("OUT.TXT.$$$")) << k;
                break;
            }
            EXPECT_EQ(rc, -2) << int(fault) << " " << k;
            EXPECT_EQ(bytes("OUT.TXT"), "alt\r\n") << int(fault) << " " << k;
            if (k <= 2) {
                EXPECT_FALSE(std::filesystem::exists("OUT.TXT.$$$")) << int(fault) << " " << k;
            }
            // Removes a work file that is still there; it is no error if there is none.
            std::filesystem::remove("OUT.TXT.$$$");
            // Ends the test if the fault keeps firing, where the loop would otherwise run on.
            ASSERT_LT(k, 50);
        }
    }
}

// Records of a definition, read one after the other: number, type and
// bytes (a zeroed buffer each, as the routine gives no length).
std::vector<std::string> definition_records(int16_t d) {
    std::vector<std::string> out;
    // Mode 1 moves on from the number passed in and gives back the number of the record found, so
    // starting at 0 lists the records in order and passes over gaps.
    int32_t record = 0;
    // A limit in case the reading does not come to its end.
    for (int guard = 0; guard < 1000; ++guard) {
        std::string data(4096, '\0');
        int16_t type = 0;
        if (VBFF_LES(int16_t{1}, d, record, velk::to_addr(data.data()), int16_t{4096}, type) < 0) break;
        // The whole buffer goes in, with number and type before it, so two lists are equal when
        // number, type and bytes agree record by record.
        out.push_back(std::to_string(record) + "/" + std::to_string(type) + "/" + data);
    }
    return out;
}

// A copy into a target the caller opened: when it fails part-way (memory
// refused at any step) the target keeps its handle and its own records, so
// it can be closed, and its file reads back as it was; a copy that goes
// through gives the target the source's records.
TEST_F(ForeignFormats, ACopyThatFailsLeavesTheCallersTargetAsItWas) {
    make_definition("PKT.VBF");
    {
        const int16_t d = VBFF_AUF(int16_t{1}, "ZIEL.VBF", 8, kApplication);
        ASSERT_GT(d, 0);
        // Three records named EIGEN, while the source has four others: a half-finished copy
        // differs from both.
        const std::string own =
            description("EIGEN", {{2, "Text", sitelib::kTypeText, 11, 10, 0, 0, 0, {{{1, 10, 1}}}}});
        for (int i = 0; i < 3; ++i) {
            int32_t record = 0;
            ASSERT_EQ(VBFF_SHR(int16_t{0}, d, record, velk::to_addr(own.data()), static_cast<int16_t>(own.size()),
                               sitelib::kDefRecord),
                      0);
        }
        ASSERT_EQ(VBFF_ZU(int16_t{0}, d), 0);
    }
    const int16_t source = VBFF_AUF(int16_t{2}, "PKT.VBF", 7, kApplication);
    ASSERT_GT(source, 0);
    // Read once, before memory is refused for the first time, as the measure for the copies that
    // succeed.
    const std::vector<std::string> theirs = definition_records(source);
    int failed = 0;
    // The same stepping as for the file faults, here over the memory requests of the copy: the
    // k-th is refused until a round needs fewer than k.
    for (int64_t k = 1;; ++k) {
        const int16_t opened = VBFF_AUF(int16_t{2}, "ZIEL.VBF", 8, kApplication);
        ASSERT_GT(opened, 0);
        const std::vector<std::string> own = definition_records(opened);
        // The copy takes the handle by reference and could change it, so opened keeps the original
        // for the checks and the close.
        int16_t target = opened;
        plat::alloc_fail_arm(k);
        const int16_t rc = VBFF_DOPP(int16_t{0}, source, target);
        const bool fired = plat::alloc_fail_fired();
        // Disarmed at once, because the checks need memory themselves.
        plat::alloc_fail_disarm();
        EXPECT_EQ(target, opened) << k;
        if (rc == 0) {
            EXPECT_TRUE(definition_records(opened) == theirs) << k;
            EXPECT_EQ(VBFF_ZU(int16_t{2}, opened), 0) << k;  // not written: the next round starts alike
        } else {
            ++failed;
            EXPECT_TRUE(fired) << k;
            EXPECT_TRUE(definition_records(opened) == own) << k << ": " << definition_records(opened).size();
            // Closing with 0 writes the target, so opening it again shows that the file too holds
            // the old records.
            EXPECT_EQ(VBFF_ZU(int16_t{0}, opened), 0) << k;
            const int16_t again = VBFF_AUF(int16_t{2}, "ZIEL.VBF", 8, kApplication);
            ASSERT_GT(again, 0) << k;
            EXPECT_TRUE(definition_records(again) == own) << k << ": " << definition_records(again).size();
            EXPECT_EQ(VBFF_ZU(int16_t{2}, again), 0);
        }
        if (!fired) break;
        ASSERT_LT(k, 100000);
    }
    // Without one failure the loop would have proved nothing about failed copies.
    EXPECT_GT(failed, 0);
    // A target the copy makes itself: when the copy fails it is gone, no
    // object is left behind and the handle is 0.
    const auto objects = [] {
        // Counts the handles from 1 to 399 that lead to an object, so a lost object shows as a
        // difference in the count.
        int n = 0;
        for (int16_t h = 1; h < 400; ++h) {
            velk::addr32_t at = 0;
            if (POZ_ZEIG(h, at) >= 0 && at != 0) ++n;
        }
        return n;
    };
    failed = 0;
    for (int64_t k = 1;; ++k) {
        const int before = objects();
        // A handle of 0 asks the copy to make the target itself.
        int16_t target = 0;
        plat::alloc_fail_arm(k);
        const int16_t rc = VBFF_DOPP(int16_t{0}, source, target);
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        if (rc == 0) {
            EXPECT_GT(target, 0) << k;
            EXPECT_TRUE(definition_records(target) == theirs) << k;
            EXPECT_EQ(VBFF_ZU(int16_t{2}, target), 0) << k;
        } else {
            ++failed;
            EXPECT_EQ(target, 0) << k;
        }
        // Holds for both outcomes: a copy that succeeded was closed just above, one that failed
        // must have cleaned up after itself.
        EXPECT_EQ(objects(), before) << k;
        if (!fired) break;
        ASSERT_LT(k, 100000);
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(VBFF_ZU(int16_t{0}, source), 0);
}

TEST_F(ForeignFormats, ProtocolKeysSortByMessageNumberFirst) {
    struct Case {
        int number_a;
        const char* name_a;
        int number_b;
        const char* name_b;
        int32_t order;
    };
    // The first two cases have number and name pointing in opposite directions, so a comparison by
    // name would fail them. The third lets the name decide between equal numbers, the last has
    // equal keys.
    const Case cases[] = {
        {210, "B", 211, "A", -1}, {215, "A", 200, "Z", 1}, {210, "A", 210, "B", -1}, {7, "X", 7, "X", 0}};
    for (const Case& c : cases) {
        uint8_t a[sitelib::kForeignKeySize], b[sitelib::kForeignKeySize];
        // Blanks in the rest of the keys leave the number in the first two bytes and the letter
        // behind it as the sole differences.
        std::memset(a, ' ', sizeof a);
        std::memset(b, ' ', sizeof b);
        velk::put_le16(a, static_cast<uint16_t>(c.number_a));
        velk::put_le16(b, static_cast<uint16_t>(c.number_b));
        a[2] = static_cast<uint8_t>(c.name_a[0]);
        b[2] = static_cast<uint8_t>(c.name_b[0]);
        EXPECT_EQ(FF_PRTSORT(a, b, int16_t{sitelib::kForeignKeySize}), c.order) << c.number_a << " " << c.number_b;
    }
    int16_t kind = 0;
    // Message 203 exists and has kind 3; for 199 there is no text.
    EXPECT_EQ(FF_MELDTXT(int16_t{0}, int16_t{203}, kind), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(FF_MELDTXT(int16_t{0}, int16_t{199}, kind), -1);
}

TEST_F(ForeignFormats, DamagedDefinitionFilesAreRefusedOrReadWithinTheirRecords) {
    make_definition("PKT.VBF");
    const std::string sound = bytes("PKT.VBF");
    put("IN.TXT", "P1 00001234 012345   7\r\nHallo Welt\r\n");
    // A fixed seed repeats the same damage in each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(8601);
    for (int round = 0; round < 60; ++round) {
        put("BAD.VBF", file_damage::damage(sound, rng));
        const int16_t ff = open(1, "BAD.VBF", "IN.TXT");
        // Refusing the file is a good outcome. One that opens must still read within its bounds,
        // and its bindings may fail.
        if (ff <= 0) continue;
        char number[17] = {}, remark[21] = {}, name[41];
        double easting = 0;
        bind(ff, "Punkt>Nummer", number);
        bind(ff, "Punkt>Rechts", &easting);
        bind(ff, "Rest>Text", remark);
        for (int i = 0; i < 4; ++i) {
            const int16_t rc = FF_DSLS(int16_t{0}, ff, name, sizeof name);
            // The answer has to stay in the range of statuses and counts, whatever the damaged
            // records say.
            EXPECT_GE(rc, -10) << round;
            EXPECT_LE(rc, 40) << round;
        }
        // The last byte of the buffer has to stay zero: a text may fill 16 characters of the 17 at
        // most.
        EXPECT_EQ(number[16], '\0');
        EXPECT_EQ(remark[20], '\0');
        FF_ZU(int16_t{0}, ff);
    }
}

}  // namespace

namespace {

TEST_F(ForeignFormats, DescriptionsWhoseSizesDoNotFitAreRefused) {
    const std::string line = "P1 0001";
    struct Case {
        const char* what;
        Field field;
        int16_t fits;
    };
    // The sound case proves that the line fits at all; the others spoil one size of it each. A
    // piece at column 296 of length 8 would end at column 303, and two pieces of 2 make 4
    // characters for a width of 2.
    const Case cases[] = {
        {"sound", {1, "Kennung", sitelib::kTypeText, 3, 2, 0, 0, 0, {{{1, 2, 1}}}, text("P1", 3)}, 1},
        {"piece past the line", {1, "Kennung", sitelib::kTypeText, 3, 8, 0, 0, 0, {{{296, 8, 1}}}, text("P1", 3)}, 0},
        {"pieces wider than the field",
         {1, "Kennung", sitelib::kTypeText, 3, 2, 0, 0, 0, {{{1, 2, 1}}, {{4, 2, 1}}}, text("P1", 3)},
         0},
        {"negative width", {1, "Kennung", sitelib::kTypeText, 3, -2, 0, 0, 0, {{{1, 2, 1}}}, text("P1", 3)}, 0},
        {"negative value length", {1, "Kennung", sitelib::kTypeText, -3, 2, 0, 0, 0, {{{1, 2, 1}}}, text("P1", 3)}, 0},
        {"column 0", {1, "Kennung", sitelib::kTypeText, 3, 2, 0, 0, 0, {{{0, 2, 1}}}, text("P1", 3)}, 0},
        {"negative decimals", {1, "Kennung", sitelib::kTypeText, 3, 2, -4, 0, 0, {{{1, 2, 1}}}, text("P1", 3)}, 0},
    };
    // An instance of its own, without a format or a definition file; the description is handed to
    // it directly from memory.
    const int16_t instance = FBFF_NEU(int16_t{0});
    ASSERT_GT(instance, 0);
    for (const Case& c : cases) {
        std::string d = description("PUNKT", {c.field});
        // Points into d without copying it, so d has to live until the test call is done.
        LvsControl list{velk::to_addr(d.data()), static_cast<int16_t>(d.size()), static_cast<int16_t>(d.size()), 0};
        EXPECT_EQ(FBFF_ZEILTEST(int16_t{0}, instance, list, line.data(), static_cast<int32_t>(line.size())), c.fits)
            << c.what;
    }
    FBFF_LOE(int16_t{0}, instance);
}

}  // namespace

namespace {

// The eight bytes of a real as an identification record holds them.
std::string f64(double v) {
    uint8_t b[8];
    velk::put_f64(b, v);
    return std::string(reinterpret_cast<char*>(b), 8);
}

// Tests the number reader by way of the identification: the one field of the description expects a
// value, and the line fits if its text reads as that value.
TEST_F(ForeignFormats, FieldTextsReadAsNumbers) {
    struct Case {
        int type, decimals, flags;
        std::string identification;
        const char* text;  // columns 1 to 8
        int16_t fits;
    };
    const Case cases[] = {
        {sitelib::kTypeReal, 2, 0, f64(123.45), "12345", 1},     // the last digits form the fraction
        {sitelib::kTypeReal, 2, 0, f64(123.45), "123.45", 1},    // a point fixes it
        {sitelib::kTypeReal, 2, 0, f64(123.45), " 1 23 45", 1},  // blanks are ignored
        {sitelib::kTypeReal, 2, 0, f64(123.45), "1.2345E2", 1},  // other forms: the run time's reader
        {sitelib::kTypeReal, 2, 0, f64(123.45), "-12345", 0},   {sitelib::kTypeReal, 2, 0, f64(0.05), "5", 1},
        {sitelib::kTypeReal, 2, 2, f64(123.45), "012345", 1},   // implied point
        {sitelib::kTypeReal, 2, 2, f64(123.45), "0123.45", 0},  // a second point does not read
        {sitelib::kTypeReal, 2, 0, f64(123.45), "12x45", 0},    {sitelib::kTypeInteger, 0, 0, i32(7), "       7", 1},
        {sitelib::kTypeInteger, 0, 0, i32(-7), "-007", 1},      {sitelib::kTypeInteger, 0, 0, i32(7), "7.0", 0},
    };
    const int16_t instance = FBFF_NEU(int16_t{0});
    for (const Case& c : cases) {
        // The value length has to match the type, as the identification holds 8 bytes for a real
        // and 4 for an integer.
        const int length = c.type == sitelib::kTypeReal ? 8 : 4;
        std::string d = description(
            "ZAHL", {{1, "Wert", c.type, length, 8, c.decimals, 0, c.flags, {{{1, 8, 1}}}, c.identification}});
        LvsControl list{velk::to_addr(d.data()), static_cast<int16_t>(d.size()), static_cast<int16_t>(d.size()), 0};
        std::string line = c.text;
        // Fills the line to the width of the field, so short texts are read with blanks behind
        // them.
        line.resize(8, ' ');
        EXPECT_EQ(FBFF_ZEILTEST(int16_t{0}, instance, list, line.data(), 8), c.fits) << c.text;
    }
    FBFF_LOE(int16_t{0}, instance);
}

// Definitions of varied layouts read twice over fixed-seed random lines,
// once straight from the lines and once the general way: the same
// statuses, record names, handed values and protocol messages.
TEST_F(ForeignFormats, DirectReadingGivesWhatTheGeneralWayGives) {
    using sitelib::kTypeInteger, sitelib::kTypeReal, sitelib::kTypeText;
    struct Desc {
        std::string name;
        std::vector<Field> fields;
        bool direct;  // read straight from the line
    };
    const std::vector<std::vector<Desc>> layouts = {
        {{"PUNKT",
          {{1, "Kennung", kTypeText, 2, 1, 0, 0, 0, {{{1, 1, 1}}}, text("P", 2)},
           {2, "Nummer", kTypeText, 17, 16, 0, 0, 0, {{{3, 16, 1}}}},
           {3, "Rechts", kTypeReal, 8, 14, 4, 0, 0, {{{20, 14, 1}}}},
           {4, "Hoch", kTypeReal, 8, 8, 2, 0, 2, {{{35, 8, 1}}}},
           {5, "Code", kTypeInteger, 4, 5, 0, 0, 0, {{{44, 5, 1}}}, "", 0, 2}},
          true},
         {"REST", {{2, "Text", kTypeText, 31, 30, 0, 0, 0, {{{1, 30, 1}}}}}, true}},
        {{"ZAHL",
          {{1, "Kennung", kTypeInteger, 4, 3, 0, 0, 0, {{{1, 3, 1}}}, i32(12)},
           {2, "Wert", kTypeReal, 8, 10, 0, 0, 0, {{{5, 10, 1}}}, "", 0, 2},
           {3, "Ganz", kTypeInteger, 4, 6, 0, 0, 0, {{{16, 6, 1}}}}},
          true},
         {"LANG",
          {{1, "Kennung", kTypeText, 5, 2, 0, 0, 0, {{{1, 2, 1}}}, text("AB", 5)},
           {3, "Wert", kTypeReal, 8, 9, 3, 0, 0, {{{4, 9, 1}}}}},
          true},
         {"LEER",
          {{1, "Kennung", kTypeText, 3, 2, 0, 0, 0, {{{1, 2, 1}}}, text("", 3)},
           {2, "Name", kTypeText, 6, 8, 0, 0, 0, {{{4, 8, 1}}}}},
          true},
         {"NIE",
          {{1, "Kennung", kTypeText, 4, 2, 0, 0, 0, {{{1, 2, 1}}}, std::string("XY\0Z", 4)},
           {2, "Wert", kTypeInteger, 4, 4, 0, 0, 0, {{{4, 4, 1}}}}},
          true}},
        {{"GETEILT",
          {{1, "Kennung", kTypeText, 2, 1, 0, 0, 0, {{{1, 1, 1}}}, text("Q", 2)},
           {2, "Wert", kTypeReal, 8, 6, 1, 0, 0, {{{3, 2, 1}, {7, 4, 1}}}}},
          false},
         {"KURZ",
          {{1, "Kennung", kTypeText, 2, 1, 0, 0, 0, {{{1, 1, 1}}}, text("K", 2)},
           {2, "Wert", kTypeInteger, 4, 6, 0, 0, 0, {{{3, 4, 1}}}}},
          false},
         {"ZWEI",
          {{1, "Kennung", kTypeText, 2, 1, 0, 0, 0, {{{1, 1, 1}}}, text("M", 2)},
           {2, "Oben", kTypeReal, 8, 8, 2, 0, 0, {{{3, 8, 1}}}},
           {3, "Unten", kTypeInteger, 4, 5, 0, 0, 0, {{{1, 5, 2}}}}},
          false},
         {"PUNKT",
          {{1, "Kennung", kTypeText, 2, 1, 0, 0, 0, {{{1, 1, 1}}}, text("P", 2)},
           {2, "Code", kTypeInteger, 4, 5, 0, 0, 0, {{{3, 5, 1}}}}},
          true}},
    };
    // Beginnings that match an identification, come close to one or match none; the empty one
    // leaves the line as it was filled.
    const char* marks[] = {"P", "Q", "K", "M", "AB", "012", "12", "XY", "  ", "x", "A", ""};
    std::mt19937 random(20261213);
    // Takes the remainder of the raw generator output. The standard fixes that sequence but not
    // the results of its distributions, so the lines are the same with every library.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A field text of one of the forms a number or text may take.
    const auto content = [&](int width) {
        std::string t;
        switch (pick(7)) {
            case 0: break;  // blank
            case 1: t = std::to_string(static_cast<int>(random() % 100000)); break;
            case 2:
                t = (pick(2) ? "-" : "+") + std::to_string(random() % 10000) + "." + std::to_string(random() % 100);
                break;
            case 3: t = std::to_string(random() % 100) + " " + std::to_string(random() % 1000); break;
            // Twenty digits, more than an integer field can hold.
            case 4: t = "99999999999999999999"; break;
            default: {
                // Cases 5 and 6 both land here. The - 1 leaves out the closing zero of the array.
                const char chars[] = " +-.0123456789Ex";
                for (int i = 0; i < width; ++i) t += chars[pick(static_cast<int>(sizeof chars) - 1)];
            }
        }
        t.resize(static_cast<size_t>(width), ' ');
        // Half of the texts are moved to the right edge: "12" in width 8 is turned by 2, which
        // brings the six blanks to the front. A blank text gives npos + 1 = 0 and a full one width
        // % width = 0, so both stay as they are.
        if (pick(2))
            std::rotate(t.begin(), t.begin() + static_cast<long>(t.find_last_not_of(' ') + 1) % width, t.end());
        return t;
    };
    for (size_t k = 0; k < layouts.size(); ++k) {
        const std::string def = "L" + std::to_string(k) + ".VBF";
        const int16_t d = VBFF_AUF(int16_t{1}, def.data(), static_cast<int32_t>(def.size()), kApplication);
        ASSERT_GT(d, 0);
        std::vector<Parameter> parameters;
        for (const Desc& desc : layouts[k]) {
            std::string data = description(desc.name, desc.fields);
            int32_t record = 0;
            ASSERT_EQ(VBFF_SHR(int16_t{0}, d, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()),
                               sitelib::kDefRecord),
                      0);
            // Field 1 is the identification and gets no parameter. The others get one each, named
            // with = so that it differs from the field name it refers to.
            for (const Field& f : desc.fields)
                if (f.number > 1)
                    parameters.push_back({desc.name + "=" + f.name, f.type, f.length, {desc.name + ">" + f.name}});
            sitelib::ForeignList list;
            ASSERT_TRUE(sitelib::parse_list(reinterpret_cast<const uint8_t*>(data.data()),
                                            static_cast<int32_t>(data.size()), list));
            sitelib::ForeignLayout layout;
            ASSERT_TRUE(sitelib::compile_layout(list, 0, layout));
            // Makes sure the layouts take the way they are meant to; otherwise the comparison
            // below could set the general way against itself.
            EXPECT_EQ(layout.direct.usable, desc.direct) << desc.name;
        }
        std::string a = assignments(parameters);
        int32_t record = 0;
        // The type here carries the application number added to it, where make_definition uses the
        // plain type.
        ASSERT_EQ(VBFF_SHR(int16_t{0}, d, record, velk::to_addr(a.data()), static_cast<int16_t>(a.size()),
                           static_cast<int16_t>(sitelib::kDefAssignments + kApplication)),
                  0);
        ASSERT_EQ(VBFF_ZU(int16_t{0}, d), 0);

        std::string lines;
        for (int n = 0; n < 400; ++n) {
            // Wide enough for the layouts: the furthest piece, Code in the first one, ends at
            // column 48. Replacing from a position behind the end of a string would throw.
            std::string line(60, ' ');
            const Desc& desc = layouts[k][static_cast<size_t>(pick(static_cast<int>(layouts[k].size())))];
            for (const Field& f : desc.fields) {
                const std::string t = content(f.width);
                size_t used = 0;
                for (const auto& p : f.pieces) {
                    if (p[2] == 1)
                        line.replace(static_cast<size_t>(p[0] - 1), static_cast<size_t>(p[1]), t, used,
                                     static_cast<size_t>(p[1]));
                    used += static_cast<size_t>(p[1]);
                }
            }
            const std::string mark = marks[pick(static_cast<int>(std::size(marks)))];
            // Two lines in three get a mark over their beginning, which need not belong to the
            // description the line was filled for.
            if (pick(3) != 0) line.replace(0, mark.size(), mark);
            if (pick(5) == 0)
                line.resize(static_cast<size_t>(pick(20)));  // too short
            else
                line.erase(line.find_last_not_of(' ') + 1);
            lines += line + "\r\n";
        }
        const std::string data = "D" + std::to_string(k) + ".TXT";
        put(data, lines);

        std::string results[2], protocols[2];
        // Reads the same file with the general way first and the direct way second, with fresh
        // variables and a fresh protocol.
        for (int direct = 0; direct < 2; ++direct) {
            sitelib::foreign_direct_reading(direct == 1);
            const int16_t ff = open(1, def, data);
            ASSERT_GT(ff, 0);
            const int16_t p = protocol();
            ASSERT_TRUE(protocol_taken(ff, p));
            std::vector<std::string> variables;
            // The fill byte makes variables that were not written look alike in both runs. All
            // strings are made before the first address is taken below, as growing the vector
            // later would move short strings and leave the bindings pointing at old places.
            for (const Parameter& q : parameters) variables.emplace_back(static_cast<size_t>(q.length), '\x55');
            for (size_t i = 0; i < parameters.size(); ++i) {
                const int16_t bound = bind(ff, parameters[i].name, variables[i].data());
                if (bound == 0) continue;
                // A binding that failed ends the test with the format and
                // its protocol closed; failing already, their answers add nothing.
                (void)FF_ZU(int16_t{0}, ff);
                (void)PROT_ZU(int16_t{0}, p);
                FAIL() << parameters[i].name << ": " << bound;
            }
            for (int n = 0; n < 1000; ++n) {
                char name[41];
                // Bytes of the name that a read leaves alone stay x and so count in the comparison
                // too.
                std::memset(name, 'x', sizeof name);
                const int16_t rc = FF_DSLS(int16_t{0}, ff, name, sizeof name);
                results[direct] += std::to_string(rc) + " " + std::string(name, sizeof name);
                // Taken after every read, failed ones included, so values half handed over before
                // an error must agree as well.
                for (const std::string& v : variables) results[direct] += v;
                results[direct] += '\n';
                // The end of the file and a read error of the file stop the loop; a field that
                // does not read or a line that fits nothing does not.
                if (rc == -1 || rc == -2) break;
            }
            FF_ZU(int16_t{0}, ff);
            const std::string m = messages(p);
            // If the heading is not found, find gives npos and the minimum turns that into the
            // length, so the result is empty instead of an exception; the last check below then
            // fails.
            protocols[direct] = m.substr(std::min(m.size(), m.find("Meldungstext")));  // past the dated head
        }
        // The switch outlives the test, so it is set back for those that follow.
        sitelib::foreign_direct_reading(true);
        EXPECT_EQ(results[0], results[1]) << "layout " << k;
        EXPECT_EQ(protocols[0], protocols[1]) << "layout " << k;
        EXPECT_NE(protocols[0].find(" 211 "), std::string::npos) << "layout " << k;  // read errors were met
    }
}

}  // namespace
