// The show masks per data type: what each shows of a stored record, and
// that none writes a record or leaves a file open that it opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../objects/tests/layer_fixture.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "sitelib/codes.h"
#include "sitelib/datamasks.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"

namespace {

using dialog_test::Seen;

// Every file of the project folder with its bytes.
std::map<std::string, std::string> project_bytes() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "keys.txt" || name == "protocol.txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

class DataMasks : public objects_test::LayerTest {
  protected:
    DataMasks() : LayerTest("MASKS") {}

    static constexpr int16_t kLayer = 3;

    // The record file of the type on the layer, open.
    static int16_t file(int16_t type) {
        int16_t l = kLayer;
        return MDVERW(int16_t{1}, type, l, uint8_t{0});
    }
    static bool open(int16_t type) {
        int16_t l = kLayer;
        return MDVERW(int16_t{10}, type, l, uint8_t{0}) > 0;
    }
    static void close(int16_t type) {
        int16_t l = kLayer;
        MDVZU(int16_t{0}, MDVERW(int16_t{10}, type, l, uint8_t{0}));
    }

    // Runs a mask until Esc; what it showed (the fill characters of field
    // places as blanks), with `meanwhile` done while it waits.
    Seen shown(int16_t (*mask)(const int16_t&, const int16_t&, const int32_t&), int32_t record,
               const std::function<void()>& meanwhile = nullptr) {
        Seen first;
        dialog_test::steps().push_back([&first, &meanwhile](const Seen& s) {
            if (meanwhile) meanwhile();
            first = s;
            for (std::string& r : first.rows)
                for (char& c : r)
                    if (c == '_') c = ' ';
        });
        script("<Esc>");
        EXPECT_EQ(mask(int16_t{0}, kLayer, record), 0);
        return first;
    }
    // The first row of the window holding the label.
    static std::string row(const Seen& s, const std::string& label) {
        for (const std::string& r : s.rows)
            if (r.find(label) != std::string::npos) return r;
        return "(no row with " + label + ")";
    }
    static bool has(const Seen& s, const std::string& text) {
        for (const std::string& r : s.rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    static int count(const Seen& s, const std::string& text) {
        int n = 0;
        for (const std::string& r : s.rows)
            for (size_t at = r.find(text); at != std::string::npos; at = r.find(text, at + 1)) ++n;
        return n;
    }
};

// Three points and a tree: four members, three points with their button,
// the tree counted nowhere; a group mask inside another is refused. No
// file changes, and the file the mask opened is closed again.
TEST_F(DataMasks, GroupCountsItsMembersByKind) {
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    std::memcpy(g.text, "Gartenhaus", 10);
    g.count = 4;
    for (int i = 0; i < 3; ++i) g.members[i] = point(10.0 * i, 5.0);
    g.members[3] = 1 | (kLayer << 16) | (4 << 24);
    int16_t record = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, file(2), record, int16_t{7}, g), 0);
    close(2);
    ASSERT_FALSE(open(2));
    const auto before = project_bytes();

    int16_t nested = 0;
    const Seen s = shown(ZEIG_OBJ, record, [&] { nested = ZEIG_OBJ(int16_t{0}, kLayer, record); });
    EXPECT_EQ(nested, -1);
    EXPECT_NE(row(s, "Gruppe ").find("Gartenhaus"), std::string::npos) << row(s, "Gruppe ");
    EXPECT_NE(row(s, "Satznummer").find("     1"), std::string::npos) << row(s, "Satznummer");
    EXPECT_NE(row(s, "Schicht").find("MASKS"), std::string::npos);
    EXPECT_NE(row(s, "Elemente").find(" 4"), std::string::npos) << row(s, "Elemente");
    const std::string points = row(s, "Punkte");
    EXPECT_NE(points.find("     3 >>>"), std::string::npos) << points;
    EXPECT_EQ(points.find("Gruppen    ") + 11, points.find("     0")) << points;
    EXPECT_EQ(count(s, ">>>"), 1);
    EXPECT_EQ(count(s, "     0"), 5);
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_FALSE(open(2));
    // Afterwards a group mask opens again.
    EXPECT_TRUE(has(shown(ZEIG_OBJ, record), "Gruppenparameter"));
}

// Numbered symbols show "Symbol" and the number, object symbols "Objekt"
// and the path; with a point its number, without the coordinates.
TEST_F(DataMasks, SymbolShowsWordAndReference) {
    const int32_t p = point(100.0, 200.0);
    struct Case {
        int16_t number;
        int32_t reference;
        const char *word, *value, *where;
    };
    const Case cases[] = {
        {5, 0, "Symbol", "       5", "1234.500"},
        {0, 0, "Objekt", "OBJ\\HAUS", "1234.500"},
        {3, p, "Symbol", "       3", "L1"},
    };
    for (const Case& c : cases) {
        sitelib::SymbolRecord sym{};
        SYMB_INI(sym);
        sym.number = c.number;
        sym.reference = c.reference;
        sym.height = 1.0f;
        sym.x = 1234.5;
        sym.y = 77.0;
        std::memset(sym.path, ' ', sizeof sym.path);
        if (c.number == 0) std::memcpy(sym.path, "OBJ\\HAUS", 8);
        int16_t record = 0;
        ASSERT_EQ(SYMB_SHR32(int16_t{0}, file(6), record, int16_t{2}, sym), 0);
        close(6);
        const auto before = project_bytes();
        const Seen s = shown(ZEIG_SYM, record);
        const std::string first = s.rows.size() > 3 ? s.rows[3] : "";
        EXPECT_EQ(first.find(c.word), 1u) << first;
        EXPECT_NE(first.find(c.value), std::string::npos) << first;
        EXPECT_NE(row(s, "Bezugspunkt").find(c.where), std::string::npos) << row(s, "Bezugspunkt");
        EXPECT_EQ(has(s, ">>>"), c.reference > 0);
        EXPECT_TRUE(project_bytes() == before);
        EXPECT_FALSE(open(6));
    }
}

// A tree with its reference point shows the point's number; the button
// opens the point information and the mask goes on. A file that was open
// before stays open.
TEST_F(DataMasks, TreeShowsItsPoint) {
    const int32_t p = point(1.0, 2.0);
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.crown = 4.0f;
    t.trunk = 0.5f;
    t.reference = p;
    std::memset(t.remark, ' ', sizeof t.remark);
    std::memcpy(t.remark, "Linde", 5);
    int16_t record = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file(4), record, int16_t{3}, t), 0);
    MDVZU(int16_t{2}, file(4));  // written out, still open
    const auto before = project_bytes();
    Seen mask, info, again;
    dialog_test::steps().push_back([&mask](const Seen& s) {
        mask = s;
        int row = 0;
        while (row < s.height && s.row(row).find("Bezugspunkt") == std::string::npos) ++row;
        dialog_test::DialogTest::click_label(s, row, ">>>");
    });
    dialog_test::steps().push_back([&info](const Seen& s) { info = s; });
    dialog_test::steps().push_back([&again](const Seen& s) { again = s; });
    script("<Esc>\n<Esc>");
    EXPECT_EQ(ZEIG_BAM(int16_t{0}, kLayer, record), 0);
    std::string all;
    for (const std::string& r : mask.rows) all += r + "\n";
    EXPECT_NE(all.find("Linde"), std::string::npos) << all;
    EXPECT_NE(all.find("4.0"), std::string::npos) << all;
    EXPECT_NE(all.find("0.5"), std::string::npos) << all;
    EXPECT_NE(all.find("L1"), std::string::npos) << all;
    std::string shown_info;
    for (const std::string& r : info.rows) shown_info += r + "\n";
    EXPECT_NE(shown_info.find("Punktnummer"), std::string::npos) << shown_info;
    EXPECT_NE(shown_info.find("L1"), std::string::npos) << shown_info;
    EXPECT_EQ(again.number, mask.number);  // back in the mask
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_TRUE(open(4));
}

// A tree without a reference point shows -1 as its point code and a blank
// name. Its ">>>" finds no point and the mask goes on.
TEST_F(DataMasks, TreeWithoutPointShowsCodeMinusOne) {
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.crown = 4.0f;
    int16_t record = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file(4), record, int16_t{3}, t), 0);
    const Seen s = shown(ZEIG_BAM, record);
    const std::string code_row = row(s, "Punktkode");
    ASSERT_NE(code_row.find("Punktkode"), std::string::npos);
    const size_t value = code_row.find_first_not_of(' ', code_row.find("Punktkode") + 9);
    ASSERT_NE(value, std::string::npos) << code_row;
    EXPECT_EQ(code_row.substr(value, 3), "-1 ") << code_row;

    Seen mask, again;
    dialog_test::steps().push_back([&mask](const Seen& seen) {
        mask = seen;
        int r = 0;
        while (r < seen.height && seen.row(r).find("Bezugspunkt") == std::string::npos) ++r;
        dialog_test::DialogTest::click_label(seen, r, ">>>");
    });
    dialog_test::steps().push_back([&again](const Seen& seen) { again = seen; });
    script("<Esc>");
    EXPECT_EQ(ZEIG_BAM(int16_t{0}, kLayer, record), 0);
    EXPECT_EQ(again.number, mask.number);  // still in the mask
    EXPECT_TRUE(dialog_test::steps().empty());
}

// Typing at the fields and leaving with OK changes nothing: the mask only
// shows, the record reads back as stored and no file is touched.
TEST_F(DataMasks, TypingAtTheFieldsThenOkWritesNothing) {
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.crown = 4.0f;
    std::memset(t.remark, ' ', sizeof t.remark);
    std::memcpy(t.remark, "Linde", 5);
    int16_t record = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file(4), record, int16_t{3}, t), 0);
    close(4);
    const auto before = project_bytes();
    // Up to the first field, typed over, then OK once every key is taken.
    std::string keys;
    for (int i = 0; i < 14; ++i) keys += "<Up>\n";
    keys += "Eiche\n";
    int waits = 0;
    bool ok = false;
    std::function<void(const Seen&)> step = [&](const Seen& s) {
        if (++waits < 1 + 14 + 5) {
            dialog_test::steps().push_front(step);
            return;
        }
        int r = 0;
        while (r < s.height && s.row(r).find(" OK ") == std::string::npos) ++r;
        dialog_test::DialogTest::click_label(s, r, "OK");
        ok = true;
    };
    dialog_test::steps().push_back(step);
    script(keys + "<Esc>");
    EXPECT_EQ(ZEIG_BAM(int16_t{0}, kLayer, record), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_FALSE(open(4));
    sitelib::TreeRecord back{};
    int16_t mode = 0, n = static_cast<int16_t>(record), code = 0;
    ASSERT_EQ(BAUM_LES32(mode, file(4), n, code, back), 0);
    EXPECT_EQ(std::string(back.remark, 5), "Linde");
}

// Attribute bits map to the choices; bits 14 and 15 together are "Rand".
TEST_F(DataMasks, TextShowsItsAttributes) {
    const int16_t h = file(13);
    sitelib::TextParameters parameters{};
    parameters.factor = 1.0f;
    TXT_PSHR(h, parameters);
    sitelib::TextRecord t{};
    TXT_DINI(t);
    t.x = 12.25, t.y = 30.0;
    t.style.size = 0.35f;
    t.style.cosine = 1.0f;
    t.style.attributes = 1 | 4 | (1 << 9) | (1 << 14) | (1 << 15);
    std::memcpy(t.text, "Haupt", 5);
    t.characters = 5;
    t.lines = 1;
    int16_t record = 0;
    ASSERT_EQ(TXT_DSHR32(int16_t{0}, h, record, int16_t{0}, t, parameters.factor), 0);
    close(13);
    const auto before = project_bytes();
    const Seen s = shown(ZEIG_TXT, record);
    EXPECT_NE(row(s, "Text  ").find("Haupt"), std::string::npos);
    EXPECT_NE(row(s, "horizontal").find("rechts"), std::string::npos) << row(s, "horizontal");
    EXPECT_NE(row(s, "vertikal").find("oben"), std::string::npos) << row(s, "vertikal");
    EXPECT_NE(row(s, "Kasten").find("Rand"), std::string::npos) << row(s, "Kasten");
    EXPECT_NE(row(s, "Textposition").find("12.250"), std::string::npos) << row(s, "Textposition");
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_FALSE(open(13));
}

// A record that is not there, or a layer without the file: -1, and the
// folder as it was.
TEST_F(DataMasks, MissingRecordsAreNotShown) {
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    int16_t record = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file(4), record, int16_t{3}, t), 0);
    close(4);
    const auto before = project_bytes();
    for (int32_t r : {int32_t{0}, int32_t{2}, int32_t{-1}, int32_t{70000}})
        EXPECT_EQ(ZEIG_BAM(int16_t{0}, kLayer, r), -1) << r;
    EXPECT_EQ(ZEIG_SYM(int16_t{0}, kLayer, int32_t{1}), -1);  // no symbol file
    EXPECT_EQ(ZEIG_TXT(int16_t{0}, kLayer, int32_t{1}), -1);
    EXPECT_EQ(ZEIG_OBJ(int16_t{0}, kLayer, int32_t{1}), -1);
    EXPECT_EQ(ZEIG_BOE(int16_t{0}, kLayer, int32_t{1}), -1);
    EXPECT_TRUE(dialog_test::seen().empty());
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_FALSE(open(4));
}

class EmbankmentMasks : public DataMasks {
  protected:
    // A hatching of `strokes` strokes and, with `parameters`, its
    // definition naming two edge lines: the upper one `upper` (0: not
    // stored), the lower one not stored.
    int16_t embankment(int16_t strokes, const uint8_t* parameters, int32_t upper = 0) {
        std::vector<sitelib::Stroke> s(static_cast<size_t>(sitelib::kHatchingStrokes));
        for (int i = 0; i < strokes; ++i) s[static_cast<size_t>(i)] = {0.0, 1.0 * i, 2.0, 1.0 * i};
        sitelib::HatchingHeader h{0, 12, 0, 0, strokes};
        int16_t record = 0;
        EXPECT_EQ(BPOL_SHR_WC(int16_t{0}, file(111), record, h, s.data(), int16_t{12}), 0);
        if (parameters != nullptr) {
            uint8_t list[300] = {};
            LvsControl c{velk::to_addr(list), int16_t{300}, 0, 0};
            LVS_NEU(c);
            uint8_t code[2] = {12, 0}, edges[80] = {};
            for (int e = 0; e < 2; ++e) {
                velk::put_le16(edges + 32 * e, 1);
                velk::put_le16(edges + 32 * e + 2, static_cast<uint16_t>(kLayer));
            }
            velk::put_le32(edges + 4, static_cast<uint32_t>(upper));
            EXPECT_GE(LVS_ALLG(int16_t{2}, c, int16_t{0}, int16_t{100}, velk::to_addr(code), int16_t{2}), 0);
            EXPECT_GE(LVS_ALLG(int16_t{2}, c, int16_t{0}, int16_t{1}, velk::to_addr(edges), int16_t{80}), 0);
            EXPECT_GE(LVS_ALLG(int16_t{2}, c, int16_t{0}, int16_t{10}, velk::to_addr(const_cast<uint8_t*>(parameters)),
                               int16_t{20}),
                      0);
            sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{300}, c.used};
            int16_t definition = record;
            EXPECT_EQ(BDEF_SHR(int16_t{0}, file(11), definition, d, int16_t{12}), 0);
            EXPECT_EQ(definition, record);
        }
        return record;
    }
    // Hatching parameters of kind 4 with the stored (halved) limits.
    static void limits(uint8_t* p, float least, float most, int16_t method = 4) {
        std::memset(p, 0, 20);
        velk::put_le16(p + 4, static_cast<uint16_t>(method));
        velk::put_f32(p + 6, 2.5f);
        velk::put_f32(p + 10, least);
        velk::put_f32(p + 14, most);
    }
};

// Limits are shown doubled for the variable methods (4 and 5), and not at
// all at their defaults; methods 1 to 3 show none, set or not, and 2 and 3
// their factor or distance.
TEST_F(EmbankmentMasks, LimitsShowDoubled) {
    ASSERT_GT(file(1), 0);  // the edge lines' file, open and empty
    struct Case {
        float least, most;
        bool shown;
        int16_t method;
        const char* method_text;
        const char* value_label;  // nullptr: none
    };
    for (const Case c :
         {Case{1.5f, 100000.0f, true, 4, "variabel", nullptr}, Case{0.0f, 100000.0f, false, 4, "variabel", nullptr},
          Case{0.0f, 60000.0f, true, 4, "variabel", nullptr},
          Case{1.5f, 100000.0f, false, 1, "konst. gerechnet", nullptr},
          Case{0.0f, 60000.0f, false, 2, "konst. gerechnet mit Faktor", "Faktor"},
          Case{1.5f, 100000.0f, false, 3, "konst. eingegeben", "Abstand"},
          Case{0.0f, 100000.0f, false, 3, "konst. eingegeben", "Abstand"},
          Case{1.5f, 60000.0f, true, 5, "variabel mit Faktor", "Faktor"}}) {
        uint8_t p[20];
        limits(p, c.least, c.most, c.method);
        const int16_t record = embankment(2, p);
        close(11);
        close(111);
        const auto before = project_bytes();
        const Seen s = shown(ZEIG_BOE, record);
        EXPECT_TRUE(has(s, "Böschungsparameter") || has(s, "B\x94schungsparameter"));
        EXPECT_NE(row(s, "Schraffenabstand").find(c.method_text), std::string::npos) << c.method;
        EXPECT_EQ(has(s, "min. Abstand"), c.shown) << c.method;
        EXPECT_EQ(has(s, "max. Abstand"), c.shown) << c.method;
        if (c.value_label != nullptr) {
            bool value = false;
            for (const std::string& r : s.rows)
                value = value || (r.find(c.value_label) != std::string::npos && r.find("2.5") != std::string::npos &&
                                  r.find("min.") == std::string::npos);
            EXPECT_TRUE(value) << c.method;
        }
        if (c.shown) {
            char least[16], most[16];
            std::snprintf(least, sizeof least, "%10.1f", 2.0 * c.least);
            std::snprintf(most, sizeof most, "%10.1f", 2.0 * c.most);
            EXPECT_NE(row(s, "min. Abstand").find(least), std::string::npos) << row(s, "min. Abstand");
            EXPECT_NE(row(s, "max. Abstand").find(most), std::string::npos) << row(s, "max. Abstand");
        }
        EXPECT_TRUE(project_bytes() == before);
        EXPECT_FALSE(open(11));
        EXPECT_FALSE(open(111));
    }
}

// A stored edge line shows its line code: a line of code 7 whose records
// flag word says it is marked (1).
TEST_F(EmbankmentMasks, EdgeLineShowsItsLineCode) {
    lines_test::Line l;
    l.set(3, 7);
    l.add(lines_test::kStraight, point(0.0, 0.0));
    l.add(lines_test::kStraight, point(10.0, 0.0));
    l.end();
    sitelib::PolygonHeader h{};
    h.file = file(101);
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    int16_t line = 0;
    ASSERT_EQ(PDEF_SHR_WC(int16_t{0}, file(1), line, l.work(), h, xy.data(), int16_t{1}), 0);
    uint8_t p[20];
    limits(p, 0.0f, 100000.0f);
    const int16_t record = embankment(2, p, line);
    const std::string table = (std::filesystem::current_path() / "LIKODE.STB").string();
    const int16_t codes = STB_NEU(int16_t{1}, table.c_str(), static_cast<int32_t>(table.size()), int16_t{42},
                                  int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(codes, 0);
    uint8_t entry[42];
    velk::put_le16(entry, 7);
    velk::set_field(reinterpret_cast<char*>(entry + 2), 40, "Zaun mit Pfosten");
    ASSERT_GT(STB_SHR(codes, int16_t{0}, velk::to_addr(entry)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, codes), 0);
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    const std::string edge = row(shown(ZEIG_BOE, record), "Linienkode");
    KTB_ZU(int16_t{1}, int16_t{1});
    const size_t at = edge.find_first_of("0123456789", edge.find("Linienkode"));
    ASSERT_NE(at, std::string::npos) << edge;
    EXPECT_EQ(edge.substr(at, 2), "7 ") << edge;
    EXPECT_NE(edge.find("Zaun mit Pfosten"), std::string::npos) << edge;
}

// Without a definition the hatching mask shows the stroke count.
TEST_F(EmbankmentMasks, WithoutDefinitionShowsTheHatching) {
    const int16_t record = embankment(3, nullptr);
    close(111);
    const auto before = project_bytes();
    const Seen s = shown(ZEIG_BOE, record);
    EXPECT_NE(row(s, "Schraffen ").find("     3"), std::string::npos) << row(s, "Schraffen ");
    EXPECT_TRUE(project_bytes() == before);
    EXPECT_FALSE(open(111));
}

// The edge button of a line that is not stored says so, the Info button
// shows the hatching, and the mask goes on after each.
TEST_F(EmbankmentMasks, ButtonsOfEdgesAndHatching) {
    ASSERT_GT(file(1), 0);
    uint8_t p[20];
    limits(p, 0.0f, 100000.0f);
    const int16_t record = embankment(4, p);
    std::vector<Seen> seen;
    auto press = [&seen](const std::string& label, const std::string& button) {
        return [&seen, label, button](const Seen& s) {
            seen.push_back(s);
            int row = 0;
            while (row < s.height && s.row(row).find(label) == std::string::npos) ++row;
            dialog_test::DialogTest::click_label(s, row, button);
        };
    };
    auto look = [&seen](const Seen& s) { seen.push_back(s); };
    dialog_test::steps().push_back(press("kante", ">>>"));
    dialog_test::steps().push_back(look);  // the message, closed by Enter
    dialog_test::steps().push_back(press("Info", "Info"));
    dialog_test::steps().push_back(look);  // the hatching, closed by Esc
    dialog_test::steps().push_back(look);  // the embankment again
    script("<Enter>\n<Esc>\n<Esc>");
    EXPECT_EQ(ZEIG_BOE(int16_t{0}, kLayer, record), 0);
    ASSERT_EQ(seen.size(), 5u);
    auto text = [](const Seen& s) {
        std::string all;
        for (const std::string& r : s.rows) all += r + "\n";
        return all;
    };
    EXPECT_NE(text(seen[1]).find("Linie nicht gefunden!"), std::string::npos) << text(seen[1]);
    EXPECT_EQ(seen[2].number, seen[0].number);
    EXPECT_NE(text(seen[3]).find("Schraffen"), std::string::npos) << text(seen[3]);
    EXPECT_NE(text(seen[3]).find("_____4"), std::string::npos) << text(seen[3]);
    EXPECT_EQ(seen[4].number, seen[0].number);
}

}  // namespace
