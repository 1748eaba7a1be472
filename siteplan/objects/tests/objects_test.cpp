// The object interface: creating the classes, the layer object's walks and
// writes, and the common messages and active lists of the data objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../store/tests/store_fixture.h"
#include "block/stb.h"
#include "sitelib/layers.h"
#include "sitelib/objects.h"
#include "velk/le.h"

using namespace store_test;

namespace {

// Tests the site object classes through their public calls and raw messages. Each test creates
// objects by handle, changes them with a call or POZ_CALL, then checks the answer, the bytes of
// the object's record or the state of a list. The fixture resets the object state around each test
// and deletes the handles collected in made_. Tests that need layers fill the layer table first
// and load it before they walk it. The later tests reuse the same fixture for text hit tests,
// searches and drawing.
class SiteObjects : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::objects_reset();
    }
    // Tracked objects are deleted while the registry and the store still stand, so this order must
    // stay: handles, object state, then the base fixture. Zero and negative entries are failed
    // creations that keep() stored all the same, hence the test on h.
    void TearDown() override {
        for (int16_t h : made_)
            if (h > 0) POZ_LOE(h);
        sitelib::objects_reset();
        StoreTest::TearDown();
    }
    // EXPECT_GT lets the test go on, so a refused creation is stored too. A test that deletes a
    // kept handle itself has to take it out of made_ first: the registry hands freed numbers out
    // again, and teardown could then delete a stranger.
    int16_t keep(int32_t h) {
        EXPECT_GT(h, 0);
        made_.push_back(static_cast<int16_t>(h));
        return static_cast<int16_t>(h);
    }
    // A layer record put straight into the table.
    static void add(int16_t number, const std::string& name, int16_t draw, int16_t plot, int16_t order) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        // Names are padded with blanks and carry no terminating zero. The copy that follows has no
        // length check, so the name must fit into the field.
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = plot;
        r.flags = draw;
        r.sequence = order;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    // Three layers; the table sorts them by name: ALPHA 1, BETA 2, GAMMA 3.
    void three_layers() {
        // Insertion, name, number and drawing order all differ here, so a walk that uses the wrong
        // order shows up. Drawing order is GAMMA, BETA, ALPHA from the sequence values 1, 2 and 3.
        add(5, "GAMMA", 3, 1, 1);
        add(7, "ALPHA", 3, 0, 3);
        add(2, "BETA", 0, 1, 2);
        int16_t status = 0;
        // The table is loaded only after the records are in the file; without this call the
        // lookups answer -1, as LayerWithoutTableAnswersMinusOne shows.
        SCH_TAB_AUF(int16_t{0}, status);
        ASSERT_EQ(status, 0);
    }
    // Each answer is fed back as the next starting position, and the first answer of 0 or less
    // ends the walk. The start itself is not in the result: a forward walk begins at 0 and a
    // backward one at one past the last position.
    static std::vector<int32_t> walk(int16_t layer, int16_t mode, int32_t from) {
        std::vector<int32_t> out;
        for (int32_t p = LP_SHIIDX(mode, layer, from); p > 0; p = LP_SHIIDX(mode, layer, p)) out.push_back(p);
        return out;
    }
    // Returns a copy, so a test can hold the bytes from before a message and compare them with a
    // later call. The address comes from POZ_ZEIG and the length from message 5.
    static std::vector<uint8_t> record_of(int16_t h) {
        velk::addr32_t at = 0;
        const int16_t shown = POZ_ZEIG(h, at);
        const int32_t size = static_cast<int16_t>(POZ_CALL(int16_t{5}, h, nullptr, nullptr));
        // An object that was refused has no record: zeros, larger than any
        // record, keep the callers' offsets inside what they read.
        if (shown < 0 || at == 0 || size <= 0) {
            ADD_FAILURE() << "no record of object " << h;
            return std::vector<uint8_t>(512, 0);
        }
        const auto* p = velk::from_addr<uint8_t>(at);
        return {p, p + size};
    }
    std::vector<int16_t> made_;
};

const int16_t k0 = 0;

TEST_F(SiteObjects, ClassesAnswerTheirSizesAndRefuseUnknownTypes) {
    const int16_t layer = keep(LP_SHINEU(k0));
    struct Case {
        int32_t (*creator)(const int16_t&, const int16_t&);
        int32_t size;
        const char* name;
    } const cases[] = {{LP_SYMNEU, 232, "LP_SYM_OBJ"}, {LP_BAMNEU, 210, "LP_BAM_OBJ"}, {LP_OBJNEU, 384, "LP_OBJ_OBJ"},
                       {LP_TXTNEU, 298, "LP_TXT_OBJ"}, {LP_LINNEU, 124, "LP_LIN_OBJ"}, {LP_BOENEU, 410, "LP_BOE_OBJ"}};
    // Message 5 answers the size of the whole record in bytes, 144 for a layer.
    EXPECT_EQ(POZ_CALL(int16_t{5}, layer, nullptr, nullptr), 144);
    for (const Case& c : cases) {
        const int16_t h = keep(c.creator(int16_t{4}, layer));
        EXPECT_EQ(POZ_CALL(int16_t{5}, h, nullptr, nullptr), c.size) << c.name;
        const std::vector<uint8_t> r = record_of(h);
        // The class name takes 12 bytes from offset 10: ten characters, a zero and a blank.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 10), 12), std::string(c.name) + '\0' + ' ');
        EXPECT_EQ(velk::get_i16(r.data() + 22), 4);  // creation mode
        EXPECT_EQ(velk::get_i16(r.data() + 24), 1);  // record flags
        // Offset 66 holds the handle of the layer the object was created for.
        EXPECT_EQ(velk::get_i16(r.data() + 66), layer);
        // An unknown message answers 0 and changes nothing.
        int32_t a = 77, b = 88;
        EXPECT_EQ(POZ_CALL(int16_t{10999}, h, &a, &b), 0);
        EXPECT_EQ(record_of(h), r);
        // The creation mode survives a clear.
        EXPECT_EQ(LP_DAOCLR(k0, h), 0);
        EXPECT_EQ(velk::get_i16(record_of(h).data() + 22), 4);
    }
    // Types without a class are answered with -2 and no object, so nothing has to be kept here.
    for (int16_t type : {9, 101, 111, 0, -1}) EXPECT_EQ(LP_DAONEU(k0, type, layer), -2) << type;
    // The general creator picks the class by type number: 1 gives the 124-byte line object, 11 the
    // 410-byte embankment object, and LP_DAOINFO answers that number again.
    for (const auto& [type, size] : {std::pair<int16_t, int32_t>{1, 124}, {11, 410}}) {
        const int16_t h = keep(LP_DAONEU(k0, type, layer));
        EXPECT_EQ(POZ_CALL(int16_t{5}, h, nullptr, nullptr), size);
        EXPECT_EQ(LP_DAOINFO(k0, h), type);
    }
    // Unlike the class creators above, which store their first argument as the creation mode,
    // LP_DAONEU leaves the mode at 0 even when given 5.
    const int16_t five = 5;
    const int16_t t = keep(LP_DAONEU(five, int16_t{13}, layer));
    EXPECT_EQ(velk::get_i16(record_of(t).data() + 22), 0);

    // Zero and negative handles are refused with -1 by the call itself, while a positive handle
    // that nobody holds gets the registry's own answer.
    EXPECT_EQ(LP_DAOZU(k0, k0), -1);
    EXPECT_EQ(LP_SHIZU(k0, int16_t{-3}), -1);
    EXPECT_EQ(LP_DAOZU(k0, int16_t{31000}), screen::kPozUnknown);
}

TEST_F(SiteObjects, DefineTakesNoMoreThanTheImage) {
    const int16_t layer = keep(LP_SHINEU(k0));
    // The block is longer than any length tried below, so even a wrongly accepted length would
    // read inside it.
    std::vector<uint8_t> block(400, 0xAB);
    velk::addr32_t at = velk::to_addr(block.data());
    // The image starts at offset 10 of the record, so a layer takes 144 - 10 = 134 bytes. One more
    // is refused before anything is copied; with exactly 134 the last byte lands at offset 143.
    int16_t length = 135;
    EXPECT_EQ(POZ_CALL(int16_t{200}, layer, &at, &length), -1);
    EXPECT_EQ(record_of(layer)[10], 'L');  // untouched
    length = 134;
    EXPECT_EQ(POZ_CALL(int16_t{200}, layer, &at, &length), 0);
    EXPECT_EQ(record_of(layer)[143], 0xAB);
    const int16_t sym = keep(LP_SYMNEU(k0, layer));
    // A symbol record has 232 bytes, which leaves 222 for the image; 223 is one too many.
    length = 223;
    EXPECT_EQ(POZ_CALL(int16_t{200}, sym, &at, &length), -1);
}

TEST_F(SiteObjects, LayerWalks) {
    three_layers();
    const int16_t h = keep(LP_SHINEU(k0));
    EXPECT_EQ(walk(h, 0, 0), (std::vector<int32_t>{1, 2, 3}));
    // Mode 1 walks backwards and starts at 4, one past the last of the three layers.
    EXPECT_EQ(walk(h, 1, 4), (std::vector<int32_t>{3, 2, 1}));
    // Filtered: ALPHA is drawn only, BETA plotted only, GAMMA both.
    EXPECT_EQ(LP_SHIMSK(k0, h, int16_t{3}, int16_t{3}), 0);
    EXPECT_EQ(walk(h, 16, 0), (std::vector<int32_t>{3}));
    // Bit 1 stands for drawn and bit 2 for plotted. With 3 only GAMMA has both bits; with 1 the
    // plot bit no longer counts, so ALPHA joins it. The drawing-order walk that follows lists BETA
    // as well, so mode 32 does not apply this filter.
    EXPECT_EQ(LP_SHIMSK(k0, h, int16_t{1}, int16_t{1}), 0);
    EXPECT_EQ(walk(h, 16, 0), (std::vector<int32_t>{1, 3}));
    // In drawing order: GAMMA (1), BETA (2), ALPHA (3).
    EXPECT_EQ(walk(h, 32, 0), (std::vector<int32_t>{3, 2, 1}));
    // Continuing from a position that is not the remembered one searches anew.
    EXPECT_EQ(LP_SHIIDX(int16_t{32}, h, 2), 1);
    EXPECT_EQ(LP_SHIIDX(int16_t{32}, h, 3), 2);

    // Read, search by number and name.
    EXPECT_EQ(LP_SHILES(k0, h, 2), 0);
    int16_t number = 0;
    EXPECT_EQ(LP_SHINRLES(k0, h, number), 0);
    EXPECT_EQ(number, 2);
    // Mode 1 answers the table position of the layer just read, here BETA.
    EXPECT_EQ(LP_SHIINFO(int16_t{1}, h), 2);
    EXPECT_EQ(LP_SHIINFO(int16_t{2}, h), -1);
    // The search takes a layer number and answers a table position: number 5 is GAMMA, third by
    // name.
    EXPECT_EQ(LP_SHISUNUM(k0, h, int16_t{5}), 3);
    EXPECT_EQ(LP_SHISUNUM(k0, h, int16_t{9}), -1);
    EXPECT_EQ(LP_SHILES(k0, h, 4), -1);
}

TEST_F(SiteObjects, LayerWithoutTableAnswersMinusOne) {
    const int16_t h = keep(LP_SHINEU(k0));
    EXPECT_EQ(LP_SHIIDX(k0, h, 0), -1);
    EXPECT_EQ(LP_SHILES(k0, h, 1), -1);
    EXPECT_EQ(LP_SHISUNUM(k0, h, int16_t{1}), -1);
    // Starts at a value other than zero to show that a failed read still overwrites the caller's
    // variable with 0.
    float factor = 5.0f;
    EXPECT_EQ(LP_SHITFLES(k0, h, factor), -1);
    EXPECT_EQ(factor, 0.0f);
}

TEST_F(SiteObjects, LayerWritesAndFlags) {
    three_layers();
    const int16_t h = keep(LP_SHINEU(k0));
    uint8_t r[sitelib::kLayerRecordSize];
    // Fills the block as an empty record with a blank name, so copying only the four letters of
    // BASE leaves the name correctly padded.
    ASSERT_EQ(LP_SHIDINI(k0, h, r), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 2), 14), std::string(14, ' '));
    // A new record goes in name order.
    std::memcpy(r + 2, "BASE", 4);
    velk::put_le16(r, 9);
    velk::addr32_t at = velk::to_addr(r);
    // For a layer, message 11030 takes the caller's block into the object. The symbol tests below
    // send the same number to have their block filled, so its direction depends on the class.
    ASSERT_EQ(POZ_CALL(int16_t{11030}, h, &at, nullptr), 0);
    // Flags replace the words whole, the active bit included.
    velk::put_le16(r + 58, 0x83);
    velk::put_le16(r + 56, 0x7);
    ASSERT_EQ(POZ_CALL(int16_t{11030}, h, &at, nullptr), 0);
    struct Case {
        // Flag 1 becomes draw word 3 and flag 2 becomes plot word 1. In the first case 0x83 turns
        // into 3 and 0x7 into 1, so no old bit survives.
        int16_t flags, draw, plot;
    } const cases[] = {{3, 3, 1}, {0, 0, 0}, {1, 3, 0}, {2, 0, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(LP_SHIFSHR(k0, h, c.flags), 0);
        ASSERT_EQ(LP_SHIDLES(k0, h, r), 0);
        EXPECT_EQ(velk::get_i16(r + 58), c.draw) << c.flags;
        EXPECT_EQ(velk::get_i16(r + 56), c.plot) << c.flags;
        int16_t back = -1;
        EXPECT_EQ(LP_SHIFLES(k0, h, back), 0);
        EXPECT_EQ(back, c.flags);
    }
    // Writes the object's layer into the table. BASE sorts between ALPHA and BETA, so the object
    // now stands at position 2 and the walk finds four layers.
    ASSERT_EQ(LP_SHISHR(k0, h), 0);
    EXPECT_EQ(LP_SHIINFO(int16_t{1}, h), 2);  // ALPHA, BASE, BETA, GAMMA
    EXPECT_EQ(LP_SHISUNUM(k0, h, int16_t{9}), 2);
    EXPECT_EQ(walk(h, 0, 0).size(), 4u);
}

// A bound data object deleted by its owner leaves the layer's list: the
// objects that take its handle next are not deleted with the layer.
TEST_F(SiteObjects, ABoundObjectDeletedFirstIsNotDeletedAgainWithItsLayer) {
    // Not passed to keep(), because the test deletes this layer itself and its number could be in
    // other hands by teardown.
    const int16_t h = LP_SHINEU(k0);
    ASSERT_GT(h, 0);
    const auto text = static_cast<int16_t>(LP_TXTNEU(k0, h));
    const auto line = static_cast<int16_t>(LP_LINNEU(k0, h));
    const auto embankment = static_cast<int16_t>(LP_BOENEU(k0, h));
    const auto symbol = static_cast<int16_t>(LP_SYMNEU(k0, h));
    for (const int16_t d : {text, line, embankment, symbol}) {
        ASSERT_GT(d, 0);
        ASSERT_EQ(LP_SHIDAO(k0, h, d), 0);
    }
    for (const int16_t d : {text, line, embankment}) ASSERT_EQ(LP_DAOZU(k0, d), 0);
    EXPECT_EQ(velk::get_i16(record_of(h).data() + 140), 1);  // bound count
    // The registry hands the freed handles out again.
    std::vector<int16_t> others;
    for (int i = 0; i < 3; ++i) others.push_back(keep(LP_SHINEU(k0)));
    // Both lists are sorted because only the set of reused handles matters, not the order in which
    // they come back. If they were not reused, the checks after the layer's deletion would prove
    // nothing.
    std::sort(others.begin(), others.end());
    std::vector<int16_t> freed = {text, line, embankment};
    std::sort(freed.begin(), freed.end());
    ASSERT_EQ(others, freed);
    // Deletes the layer together with what is still bound to it: the symbol goes, and the new
    // holders of the three freed handles stay.
    ASSERT_EQ(LP_SHIZU(k0, h), 0);
    velk::addr32_t at = 0;
    for (const int16_t o : others) EXPECT_GE(POZ_ZEIG(o, at), 0) << o;
    EXPECT_LT(POZ_ZEIG(symbol, at), 0);
}

TEST_F(SiteObjects, LayerBindsTwentyAndCopiesWithoutThem) {
    const int16_t h = keep(LP_SHINEU(k0));
    std::vector<int16_t> bound;
    for (int i = 0; i < 20; ++i) {
        const int32_t d = LP_TXTNEU(k0, h);
        ASSERT_GT(d, 0);
        // These handles stay out of made_ because deleting the layer below deletes them too.
        bound.push_back(static_cast<int16_t>(d));
        ASSERT_EQ(LP_SHIDAO(k0, h, bound.back()), 0);
    }
    // With twenty objects bound, a further bind is answered with -1.
    EXPECT_EQ(LP_SHIDAO(k0, h, bound[0]), -1);

    const int16_t other = keep(LP_SHINEU(int16_t{3}));
    const int16_t own = keep(LP_SYMNEU(k0, other));
    ASSERT_EQ(LP_SHIDAO(k0, other, own), 0);
    ASSERT_EQ(LP_SHINRSHR(k0, h, int16_t{12}), 0);
    // Copies from h to other. The target takes over number 12 but ends with an empty bound list:
    // it neither receives the source's objects nor keeps its own, which is detached without being
    // deleted.
    ASSERT_EQ(LP_SHIOBJK(k0, h, other), 0);
    EXPECT_EQ(velk::get_i16(record_of(other).data() + 140), 0);  // bound count
    int16_t number = 0;
    EXPECT_EQ(LP_SHINRLES(k0, other, number), 0);
    EXPECT_EQ(number, 12);
    // Deleting the copy deletes neither set of data objects.
    made_.erase(std::find(made_.begin(), made_.end(), other));
    ASSERT_EQ(LP_SHIZU(k0, other), 0);
    velk::addr32_t at = 0;
    EXPECT_GE(POZ_ZEIG(own, at), 0);
    EXPECT_GE(POZ_ZEIG(bound[0], at), 0);
    EXPECT_EQ(LP_SHIOBJK(k0, h, int16_t{31000}), screen::kPozUnknown);
    // This variant creates the target itself, and the new object carries the creation mode of its
    // source.
    const int16_t copy = keep(LP_SHIOBJNK(k0, h));
    EXPECT_EQ(velk::get_i16(record_of(copy).data() + 22), 0);  // creation mode of the original
    // Deleting the layer object deletes its bound data objects.
    made_.erase(std::find(made_.begin(), made_.end(), h));
    ASSERT_EQ(LP_SHIZU(k0, h), 0);
    for (int16_t d : bound) EXPECT_LT(POZ_ZEIG(d, at), 0) << d;
    made_.push_back(own);
}

TEST_F(SiteObjects, DataFlagsAndCodes) {
    const int16_t layer = keep(LP_SHINEU(k0));
    const int16_t h = keep(LP_SYMNEU(k0, layer));
    struct Case {
        // Mode 1 adds bits (3 and 4 give 7), mode 2 keeps common bits (7 and 4 give 4), mode 0
        // replaces the word, and an unknown mode answers -1 and leaves 7 in place.
        int16_t mode, start, value, result, answer;
    } const cases[] = {{1, 3, 4, 7, 0}, {2, 7, 4, 4, 0}, {0, 7, 8, 8, 0}, {3, 7, 4, 7, -1}};
    for (const Case& c : cases) {
        ASSERT_EQ(LP_DAODFSHR(k0, h, c.start), 0);
        EXPECT_EQ(LP_DAODFSHR(c.mode, h, c.value), c.answer) << c.mode;
        int16_t flags = 0;
        EXPECT_EQ(LP_DAODFLES(k0, h, flags), 0);
        EXPECT_EQ(flags, c.result) << c.mode;
    }
    const int16_t text = keep(LP_TXTNEU(k0, layer));
    ASSERT_EQ(LP_DAOKODSHR(k0, text, int16_t{321}), 0);
    int16_t code = 0;
    EXPECT_EQ(LP_DAOKODLES(k0, text, code), 0);
    EXPECT_EQ(code, 321);
    // The text data begins at offset 74 of the object record and the code lies 44 bytes into it,
    // at byte 118.
    EXPECT_EQ(velk::get_i16(record_of(text).data() + 74 + 44), 321);
}

TEST_F(SiteObjects, NewRecordsGetTheClassDefaults) {
    const int16_t layer = keep(LP_SHINEU(k0));
    const int16_t text = keep(LP_TXTNEU(k0, layer));
    const std::vector<uint8_t> tr = record_of(text);
    const uint8_t* t = tr.data() + 74;
    EXPECT_EQ(velk::get_i32(t + 46), 8207);
    EXPECT_EQ(velk::get_i16(t + 50), 1);
    float height = 0;
    std::memcpy(&height, t + 52, 4);
    EXPECT_FLOAT_EQ(height, 0.35f);
    EXPECT_EQ(velk::get_i16(t + 80), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 84), 120), std::string(120, ' '));

    const int16_t sym = keep(LP_SYMNEU(k0, layer));
    // Left unset on purpose of the check: the values compared below can only come from the message
    // that fills the block.
    uint8_t s[156];
    velk::addr32_t at = velk::to_addr(s);
    ASSERT_EQ(POZ_CALL(int16_t{11030}, sym, &at, nullptr), 0);
    float one[3];
    std::memcpy(&one[0], s + 12, 4);
    std::memcpy(&one[1], s + 16, 4);
    std::memcpy(&one[2], s + 36, 4);
    EXPECT_EQ(one[0], 1.0f);
    EXPECT_EQ(one[1], 1.0f);
    EXPECT_EQ(one[2], 1.0f);
    EXPECT_EQ(s[44], 0);
    // The blanks run from offset 45 to the end of the block, 45 + 111 = 156.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 45), 111), std::string(111, ' '));
}

TEST_F(SiteObjects, SymbolsCompareRemarksWithoutTrailingBlanks) {
    const int16_t layer = keep(LP_SHINEU(k0));
    const int16_t a = keep(LP_SYMNEU(k0, layer)), b = keep(LP_SYMNEU(k0, layer));
    uint8_t s[156];
    velk::addr32_t at = velk::to_addr(s);
    ASSERT_EQ(POZ_CALL(int16_t{11030}, a, &at, nullptr), 0);
    // The remark is the last field, 80 bytes from offset 76 up to 156.
    std::memcpy(s + 76, "Linde", 5);
    ASSERT_EQ(POZ_CALL(int16_t{11020}, a, &at, nullptr), 0);
    std::memset(s + 76, 0, 80);
    std::memcpy(s + 76, "Linde", 5);
    std::memset(s + 81, ' ', 75);
    ASSERT_EQ(POZ_CALL(int16_t{11020}, b, &at, nullptr), 0);
    int16_t other = b;
    EXPECT_EQ(LP_DAOOBJV(k0, a, other), 1);
    // One changed letter in the second symbol's remark is enough to turn the comparison from 1 to
    // 0.
    s[76] = 'M';
    ASSERT_EQ(POZ_CALL(int16_t{11020}, b, &at, nullptr), 0);
    EXPECT_EQ(LP_DAOOBJV(k0, a, other), 0);
    int16_t status = 0;
    EXPECT_EQ(LP_DAOSTALES(k0, b, status), 0);
    EXPECT_EQ(status & 1, 1);
}

TEST_F(SiteObjects, ActiveLists) {
    const int16_t layer = keep(LP_SHINEU(k0));
    std::vector<int16_t> trees;
    for (int i = 0; i < 3; ++i) trees.push_back(keep(LP_BAMNEU(k0, layer)));
    for (int16_t t : trees) ASSERT_EQ(LP_DAOAKTNEU(k0, t), 0);
    // Removing the middle entry closes the gap, so the third tree moves up to position 2. A second
    // removal finds nothing and answers -1.
    EXPECT_EQ(LP_DAOAKTLOE(k0, trees[1]), 0);
    EXPECT_EQ(LP_DAOAKTLOE(k0, trees[1]), -1);
    EXPECT_EQ(LP_BAMAKTANZ(k0, k0), 2);
    EXPECT_EQ(LP_BAMAKTLES(k0, int16_t{1}), trees[0]);
    EXPECT_EQ(LP_BAMAKTLES(k0, int16_t{2}), trees[2]);
    EXPECT_EQ(LP_BAMAKTLES(k0, int16_t{3}), -1);
    // Forward whatever the first argument says; from the last, -1.
    const int16_t back = 1;
    EXPECT_EQ(LP_BAMAKTIDX(back, k0, int16_t{0}), 1);
    EXPECT_EQ(LP_BAMAKTIDX(back, k0, int16_t{1}), 2);
    EXPECT_EQ(LP_BAMAKTIDX(back, k0, int16_t{2}), -1);
    // The general call does honour the direction: with the same first argument it goes from 2 back
    // to 1, where the tree variant goes forward.
    EXPECT_EQ(LP_DAOAKTIDX(back, int16_t{4}, k0, int16_t{2}), 1);
    EXPECT_EQ(LP_DAOAKTANZ(k0, int16_t{9}, k0), -2);
    EXPECT_EQ(LP_SYMAKTIDX(back, k0, int16_t{0}), -1);  // empty list

    // An object may stand in the list more than once. Two entries are left, eight more make ten,
    // and that is the limit.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(LP_DAOAKTNEU(k0, trees[0]), 0);
    EXPECT_EQ(LP_DAOAKTNEU(k0, trees[0]), -1);  // the 11th
}

}  // namespace

namespace {

#pragma pack(push, 2)
// The message gets this struct by address, so its layout is fixed: two-byte packing puts x at
// offset 2, y at 10, best at 18 and found at 26, 30 bytes in all. With default alignment the
// doubles would move.
struct Search {
    int16_t state;
    double x, y, best;
    int32_t found;
};
#pragma pack(pop)

// A held text at (10, 10) along x, box 4 long and 1 high from the position
// plus `lift` across; the search point's own-record test answer.
int32_t own_test(int16_t text, double lift, Search& s) {
    uint8_t t[sitelib::kTextData];
    LP_TXTDINI(k0, text, t);
    velk::put_f64(t + 28, 10.0);
    velk::put_f64(t + 36, 10.0);
    // Direction (1, 0) at 64 and 68, then height 1 at 72 and length 4 at 76.
    velk::put_f32(t + 64, 1.0f);
    velk::put_f32(t + 68, 0.0f);
    velk::put_f32(t + 72, 1.0f);
    velk::put_f32(t + 76, 4.0f);
    velk::put_f32(t + 214, static_cast<float>(lift));
    LP_TXTDSHR(k0, text, t);
    velk::addr32_t at = velk::to_addr(&s);
    int16_t b = 0;
    // Answers 0 when this text becomes the best hit so far, 1 when it does not, and -1 when the
    // test did not run.
    return static_cast<int16_t>(POZ_CALL(int16_t{10270}, text, &at, &b));
}

TEST_F(SiteObjects, TextBoxesAreHitByTheirNearerMiddleLine) {
    const int16_t layer = keep(LP_SHINEU(k0));
    const int16_t a = keep(LP_TXTNEU(k0, layer)), b = keep(LP_TXTNEU(k0, layer));
    float one = 1.0f;
    // The own-record test uses the object's factor; give both factor 1.
    for (int16_t h : {a, b}) {
        velk::addr32_t at = 0;
        ASSERT_GE(POZ_ZEIG(h, at), 0);
        // The factor is written straight into the record's last four bytes, 294 to 297 of 298.
        std::memcpy(velk::from_addr<uint8_t>(at) + 294, &one, 4);
    }
    Search s{};
    velk::addr32_t at = velk::to_addr(&s);
    ASSERT_EQ(POZ_CALL(int16_t{10250}, a, &at, nullptr), 0);
    // Starting the search sets best to a huge distance, so the first hit can beat it. The braces
    // copy the packed member, since the macro would otherwise bind a reference to a misaligned
    // double.
    EXPECT_GT(double{s.best}, 1.0e9);
    s.x = 14.0;  // on the far edge of the box
    s.y = 10.0;
    EXPECT_EQ(own_test(a, 0.0, s), 0);
    EXPECT_DOUBLE_EQ(double{s.best}, 0.5);
    // The second box's middle line passes nearer: it wins.
    EXPECT_EQ(own_test(b, -0.4, s), 0);
    EXPECT_NEAR(double{s.best}, 0.3, 1e-6);
    // A box whose middle line is farther does not.
    EXPECT_EQ(own_test(a, 0.0, s), 1);
    EXPECT_EQ(int32_t{s.found}, 0);
    // Outside the box: nothing.
    s.best = 1.0e10;
    // The box ends at 10 + 4 = 14, so this is just outside. Best is back at a huge value, which
    // means the miss comes from the box and not from a nearer earlier hit.
    s.x = 14.01;
    EXPECT_EQ(own_test(a, 0.0, s), 1);
    // Without a held record, or with the search over, the test does not run.
    s.state = 1;
    EXPECT_EQ(own_test(a, 0.0, s), -1);
}

// An object created with layer 0 has no layer to search: the answer is 1, nothing found, and its
// record stays byte for byte the same. A negative mode is refused with -1 instead.
TEST_F(SiteObjects, SearchWithoutLayerObjectFindsNothing) {
    const int16_t sym = keep(LP_SYMNEU(k0, k0));
    const std::vector<uint8_t> before = record_of(sym);
    EXPECT_EQ(LP_DAOSUKO(k0, sym, 1.0, 2.0), 1);
    EXPECT_EQ(record_of(sym), before);
    EXPECT_EQ(LP_DAOSUKO(int16_t{-1}, sym, 1.0, 2.0), -1);
}

}  // namespace

namespace {

// A freshly created object of each of the six classes holds no data record yet, so drawing it
// answers -1.
TEST_F(SiteObjects, ShowNeedsAHeldRecord) {
    const int16_t layer = keep(LP_SHINEU(k0));
    for (int32_t (*creator)(const int16_t&, const int16_t&) :
         {LP_SYMNEU, LP_BAMNEU, LP_OBJNEU, LP_TXTNEU, LP_LINNEU, LP_BOENEU})
        EXPECT_EQ(LP_DAOZEIG(k0, keep(creator(k0, layer))), -1);
}

}  // namespace
