// The file object: sections and their numbers, selection, extents and
// flags, the filters, push and pop, closing and keeping, modes refused.
#include "drwdata_fixture.h"
#include "iofail_walk.h"

namespace drw_test {
namespace {

using namespace drwdata;

// The coordinates identify the elements: in sections_file the lines of A start at x 10, 11 and 12,
// those of B at 20 and 21. Tests read that x at offset 10 of the line record to see which element
// a number led to.
class GrdObjectTest : public DrwTest {
  protected:
    // Section A with three lines, section B with two, two lines of no section.
    int16_t sections_file(const std::string& name = "SEC.GRF") {
        // The file is built in mode 1, closed, and opened again in mode 2, so the tests meet
        // stored sections and start with none selected. In file order the elements 1 and 2 have no
        // section, 3 to 5 belong to A, and 6 and 7 to B.
        const int16_t h = open(1, name);
        add_line(h, 0, 0, 1, 1);
        add_line(h, 1, 1, 2, 2);
        EXPECT_EQ(new_section(h, "A"), 1);
        for (int i = 0; i < 3; ++i) add_line(h, 10 + i, 10, 11 + i, 11);
        EXPECT_EQ(new_section(h, "B"), 2);
        for (int i = 0; i < 2; ++i) add_line(h, 20 + i, 20, 21 + i, 21);
        EXPECT_EQ(close(h), 0);
        return open(2, name);
    }
    static int16_t first_read(int16_t h, int16_t& mode) {
        // The mode is set afresh before the read because reading changes it; the caller's variable
        // receives the changed value.
        mode = kGrdFirst;
        return read(h, mode).status;
    }
};

TEST_F(GrdObjectTest, ReadingFromTheFirstElementOfNoOrAnEmptySection) {
    const int16_t h = sections_file();
    int16_t mode = 0;
    EXPECT_EQ(first_read(h, mode), kGrdEnd) << "no section selected, though the file has section-0 elements";
    EXPECT_EQ(mode, kGrdNext) << "the caller's mode word counts on";
    // The new section becomes the current one without a select, so the following read looks at it
    // and finds nothing. Its id 3 follows A and B.
    ASSERT_EQ(new_section(h, "LEER"), 3);
    EXPECT_EQ(first_read(h, mode), kGrdEnd) << "a section without elements";
    ASSERT_EQ(select(h, "B"), 2);
    EXPECT_EQ(first_read(h, mode), 60);
    close(h);
}

TEST_F(GrdObjectTest, NumbersCountFromTheSectionsFirstElement) {
    const int16_t h = sections_file();
    ASSERT_EQ(select(h, "B"), 2);
    EXPECT_EQ(numbers_from_start(h), (std::vector<int32_t>{1, 2}));
    int16_t mode = kGrdDirect;
    const Read second = read(h, mode, 2);
    EXPECT_EQ(f64(second.data, 10), 21.0);
    mode = kGrdDirect;
    // In file order number 3 would be the first line of A, so this status also shows that a direct
    // read stays inside the selected section.
    EXPECT_EQ(read(h, mode, 3).status, kGrdNoElement) << "B has two elements";
    EXPECT_EQ(add_line(h, 30, 30, 31, 31), 3) << "a new element's number counts in its section too";
    mode = kGrdDirect;
    EXPECT_EQ(f64(read(h, mode, 3).data, 10), 30.0);
    ASSERT_EQ(select(h, "A"), 1);
    mode = kGrdDirect;
    EXPECT_EQ(f64(read(h, mode, 1).data, 10), 10.0);
    // A rewrite addresses the section's own numbering.
    const Bytes r = line(99, 99, 99, 99);
    const Box box{99, 99, 99, 99};
    // A number other than 0 rewrites that element, whereas 0 appends one. Here 2 must reach the
    // line of A that started at x 11, not the second element of the file.
    int32_t n = 2;
    ASSERT_EQ(GRF_GRA(k0, h, n, r.data(), k0, box.data()), 0);
    EXPECT_EQ(n, 2);
    mode = kGrdDirect;
    EXPECT_EQ(f64(read(h, mode, 2).data, 10), 99.0);
    close(h);
}

TEST_F(GrdObjectTest, ReselectingTheCurrentSectionChangesNothing) {
    int16_t h = open(1, "RESEL.GRF");
    ASSERT_EQ(new_section(h, "A"), 1);
    add_line(h, 0, 0, 10, 10);
    add_line(h, 500, 0, 510, 10);
    // Storing the section here freezes its extent at 0 to 510, so the line at 2000 makes the
    // file's extent differ from it. Without that difference the check on the closed file could not
    // tell which of the two was kept.
    ASSERT_EQ(GRD_AZU(k0, h), 0);
    add_line(h, 2000, 2000, 2010, 2010);  // widens the file's extent only
    // The window covers x 495 to 515 and touches the second line alone. A select that dropped it
    // would let the other lines through as well.
    GRD_AUS(k0, h, 495.0, 0.0, 515.0, 5.0);
    EXPECT_EQ(select(h, "A"), 1);
    EXPECT_EQ(numbers_from_start(h, kGrdWindowFilter), (std::vector<int32_t>{2})) << "the window is kept";
    ASSERT_EQ(close(h), 0);
    const Bytes b = file_bytes("RESEL.GRF");
    EXPECT_EQ(f64(b, 72), 2010.0) << "the disk object was not told to take the section's extent";
}

TEST_F(GrdObjectTest, MaskValueIsCutToItsLowByte) {
    const int16_t h = open(1, "MASK.GRF");
    for (int16_t f : {int16_t{0x0FF}, int16_t{0x1FF}, int16_t{0x0FE}, int16_t{0x2FF}}) add_line(h, 0, 0, 1, 1, f);
    // The mask stays 0x1FF while the value becomes 0xFF. Of the four flags, 0x0FF and 0x2FF give
    // 0xFF under that mask; 0x1FF keeps its ninth bit and 0x0FE lacks its lowest, so elements 1
    // and 4 remain.
    ASSERT_EQ(GRD_MASK(k0, h, int16_t{0x1FF}, int16_t{0x1FF}), 0);
    EXPECT_EQ(numbers_from_start(h, kGrdMaskFilter), (std::vector<int32_t>{1, 4}));
    ASSERT_EQ(GRD_TYP(k0, h, int16_t{20}), 0);
    // The mask filter is still set but not named in the mode, so it does not count: all four lines
    // pass by type alone.
    EXPECT_EQ(numbers_from_start(h, kGrdTypeFilter).size(), 4u);
    ASSERT_EQ(GRD_TYP(k0, h, int16_t{40}), 0);
    EXPECT_EQ(numbers_from_start(h, kGrdTypeFilter).size(), 0u);
    close(h);
}

TEST_F(GrdObjectTest, SectionExtentsAndFlags) {
    int16_t h = open(1, "EXT.GRF");
    new_section(h, "A");
    add_line(h, 10, 20, 30, 40);
    add_line(h, 5, 25, 35, 30);
    new_section(h, "LEER");
    struct Case {
        const char* name;
        Box box;
    };
    // The box of A joins both lines: least x 5 from the second, least y 20 from the first,
    // greatest x 35 and greatest y 40. An empty section and a missing one give the same unit box
    // around the origin, so the extent cannot tell them apart.
    const Case cases[] = {
        {"A", {5, 20, 35, 40}},
        {"LEER", {-0.5, -0.5, 0.5, 0.5}},
        {"FEHLT", {-0.5, -0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extent_of(h, c.name), c.box);
    }
    EXPECT_EQ(select(h, "FEHLT"), 0) << "selecting a missing section";
    char current[40];
    GRD_ANAM(k0, h, current, 40);
    EXPECT_EQ(std::string(current, 4), std::string("LEER")) << "keeps the current one";
    // Mode 1 puts in 5, mode 2 keeps the bits shared with 6, and mode 0 reads the result: binary
    // 101 and 110 share 100, which is 4. They apply to LEER, because the failed select left it
    // current.
    int16_t flags = 5;
    GRD_AFLG(int16_t{1}, h, flags);
    flags = 6;
    GRD_AFLG(int16_t{2}, h, flags);
    flags = 0;
    GRD_AFLG(k0, h, flags);
    EXPECT_EQ(flags, 4);
    close(h);
    h = open(2, "EXT.GRF");
    select(h, "LEER");
    GRD_AFLG(k0, h, flags);
    EXPECT_EQ(flags, 4) << "the flags were stored with the section";
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    select(h, "A");
    GRD_MIMA(k0, h, x1, y1, x2, y2);
    EXPECT_EQ((Box{x1, y1, x2, y2}), (Box{5, 20, 35, 40}));
    close(h);
}

TEST_F(GrdObjectTest, AStoredSectionNoLongerCountsOrWidens) {
    const int16_t h = open(1, "STORED.GRF");
    ASSERT_EQ(new_section(h, "A"), 1);
    add_line(h, 0, 0, 10, 10);
    ASSERT_EQ(GRD_AZU(k0, h), 0);
    // This line comes after A was stored, so the stored count stays 1 and the box stays at 10. It
    // still gets section id 1, and reading goes by that id, so the sequence delivers both lines.
    add_line(h, 100, 100, 110, 110);
    EXPECT_EQ(extent_of(h, "A"), (Box{0, 0, 10, 10}));
    EXPECT_EQ(numbers_from_start(h), (std::vector<int32_t>{1, 2})) << "the element carries the section's id";
    ASSERT_EQ(close(h), 0);
    const Bytes b = file_bytes("STORED.GRF");
    // The section table has no fixed place; its position is read from offset 88 of the file.
    const int32_t table = i32(b, 88);
    EXPECT_EQ(i32(b, table + 16 + 76), 1) << "element count of the stored section";
    EXPECT_EQ(i16(b, 96 + 40 + 14), 1) << "section id of element 2";
}

// The current section named in another case, umlauts included, is the
// current section, as the section table finds it: naming it again answers
// its id and stores nothing, and what is written after it still counts for
// it and widens it.
TEST_F(GrdObjectTest, TheCurrentSectionNamedInAnotherCaseStaysCurrent) {
    struct Case {
        const char *file, *name, *again;
    };
    // A hex escape takes in all hex digits that follow it. The letters u and U after the umlaut
    // bytes are not hex digits, so the escapes end where intended; another test name may need a
    // split literal.
    for (const Case& c : {Case{"CASE1.GRF", "Plan", "PLAN"}, Case{"CASE2.GRF", "Geb\x84ude", "GEB\x8EUDE"}}) {
        SCOPED_TRACE(c.again);
        const int16_t h = open(1, c.file);
        const int16_t id = new_section(h, c.name);
        ASSERT_GT(id, 0);
        add_line(h, 0, 0, 10, 10);
        EXPECT_EQ(extent_of(h, c.again), (Box{0, 0, 10, 10})) << "the current record, not a stored one";
        EXPECT_EQ(new_section(h, c.again), id);
        EXPECT_EQ(select(h, c.again), id);
        // This line shows whether naming the section again stored it. If it had, the box would
        // stay at 10 and the stored count at 1, as happens after GRD_AZU.
        add_line(h, 100, 100, 110, 110);
        EXPECT_EQ(extent_of(h, c.name), (Box{0, 0, 110, 110}));
        ASSERT_EQ(close(h), 0);
        const Bytes b = file_bytes(c.file);
        const int32_t table = i32(b, 88);
        EXPECT_EQ(i32(b, table + 16 + 76), 2) << "element count of the stored section";
    }
}

TEST_F(GrdObjectTest, SectionIdsStayUniqueAfterReopening) {
    int16_t h = open(1, "IDS.GRF");
    ASSERT_EQ(new_section(h, "A"), 1);
    for (int i = 0; i < 3; ++i) add_line(h, i, 0, i, 1);
    close(h);
    h = open(2, "IDS.GRF");
    // A new section must not take A's id: A's reading would run on into it.
    EXPECT_EQ(new_section(h, "C"), 2);
    add_line(h, 30, 30, 31, 31);
    close(h);
    h = open(2, "IDS.GRF");
    // With a shared id the reading of A would deliver four elements instead of three.
    for (const auto& [name, count] : {std::pair{"A", 3u}, std::pair{"C", 1u}}) {
        SCOPED_TRACE(name);
        select(h, name);
        EXPECT_EQ(numbers_from_start(h).size(), count);
    }
    close(h);
}

TEST_F(GrdObjectTest, ModeZeroFilesGoUnlessKept) {
    // The pass without keeping comes first and leaves no file behind, so the second pass starts
    // from nothing. GRF_ABSCHL has to come before the close, which is where the file would be
    // removed.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        const int16_t h = open(0, "TEMP.GRF");
        ASSERT_GT(h, 0);
        add_line(h, 0, 0, 1, 1);
        if (keep) {
            ASSERT_EQ(GRF_ABSCHL(int16_t{1}, h), 0);
        }
        ASSERT_EQ(close(h), 0);
        EXPECT_EQ(exists("TEMP.GRF"), keep);
    }
}

TEST_F(GrdObjectTest, PushAndPopRestoreTheOuterReading) {
    const int16_t h = sections_file();
    select(h, "A");
    int16_t mode = kGrdFirst;
    ASSERT_EQ(read(h, mode).number, 1);
    ASSERT_EQ(GRD_PUSH(k0, h), 0);
    select(h, "B");
    // The inner reading needs its own mode word. GRD_PUSH and GRD_POP get the object and not the
    // caller's mode, so sharing the variable would disturb the outer sequence, which continues
    // with the word its first read left.
    int16_t inner = kGrdFirst;
    EXPECT_EQ(read(h, inner).number, 1);
    EXPECT_EQ(read(h, inner).number, 2);
    ASSERT_EQ(GRD_POP(k0, h), 0);
    char current[40];
    GRD_ANAM(k0, h, current, 40);
    EXPECT_EQ(current[0], 'A');
    EXPECT_EQ(read(h, mode).number, 2) << "the outer reading goes on where it was";
    EXPECT_EQ(read(h, mode).number, 3);
    EXPECT_EQ(read(h, mode).status, kGrdEnd);
    // An object closed while pushed closes cleanly.
    ASSERT_EQ(GRD_PUSH(k0, h), 0);
    ASSERT_EQ(GRD_PUSH(k0, h), 0);
    // Two pushes are left open on purpose. The allocation count must drop across the close, which
    // shows that memory held by the object is given back without matching pops.
    const int32_t live = block::heap_allocation_count();
    EXPECT_EQ(close(h), 0);
    EXPECT_LT(block::heap_allocation_count(), live);
}

TEST_F(GrdObjectTest, WritesBetweenPushAndPopAreKept) {
    const int16_t h = open(1, "PUSHW.GRF");
    ASSERT_EQ(new_section(h, "A"), 1);
    // The count is 998 at the push and 1003 at the pop, past the end of the first block. A pop
    // that restored the old count would let the next line become element 999 and hide the five;
    // the right total is 1004.
    for (int i = 0; i < 998; ++i) add_line(h, i, 0, i, 1);
    ASSERT_EQ(GRD_PUSH(k0, h), 0);
    for (int i = 0; i < 5; ++i) add_line(h, i, 5, i, 6);  // a second block
    ASSERT_EQ(GRD_POP(k0, h), 0);
    add_line(h, 9, 9, 9, 9);
    EXPECT_EQ(GRD_INFO(k0, h), 1004) << "the pop did not take back the count";
    ASSERT_EQ(close(h), 0);
    const int16_t r = open(2, "PUSHW.GRF");
    select(r, "A");
    EXPECT_EQ(numbers_from_start(r).size(), 1004u);
    close(r);
}

// Elements written between push and pop, with each write of the file
// failing in turn: every failure is answered (the pop's own included), and
// the file always opens again, never as damaged, with every element it
// counts readable; when nothing fails all of them are there.
TEST_F(GrdObjectTest, FileWrittenWhilePushedOpensWholeWhateverWriteFails) {
    // The status is returned and not asserted, since failing writes are expected here and the run
    // has to go on after them.
    const auto add = [](int16_t h, double x) {
        const Bytes r = line(x, 5, x, 6);
        const Box b{x, 5, x, 6};
        int32_t n = 0;
        return GRF_GRA(k0, h, n, r.data(), k0, b.data());
    };
    int64_t result = 0;
    const auto setup = [] { std::filesystem::remove("PUSHF.GRF"); };
    // The first failure is remembered and the remaining calls are made all the same, so the pop
    // and the close also run on an object whose write has failed. The result goes into the outer
    // variable, from which the check reads it.
    const auto run = [&] {
        const int16_t h = open(1, "PUSHF.GRF");
        result = h;
        if (h <= 0) return result;
        int16_t failed = new_section(h, "A") < 0 ? int16_t{-1} : int16_t{0};
        for (int i = 0; i < 3; ++i)
            if (const int16_t st = add(h, i); st < 0 && failed == 0) failed = st;
        if (GRD_PUSH(k0, h) != 0 && failed == 0) failed = -1;
        for (int i = 0; i < 2; ++i)
            if (const int16_t st = add(h, i); st < 0 && failed == 0) failed = st;
        if (const int16_t st = GRD_POP(k0, h); st < 0 && failed == 0) failed = st;
        if (const int16_t st = add(h, 9); st < 0 && failed == 0) failed = st;
        if (const int16_t st = close(h); st < 0 && failed == 0) failed = st;
        result = failed;
        return int64_t{failed};
    };
    const auto check = [&](bool fired, int64_t) {
        if (fired) {
            EXPECT_LT(result, 0) << "a failed write answered as done";
        }
        // A missing file is acceptable only when the run reported a failure; there is nothing
        // further to open then.
        if (!std::filesystem::exists("PUSHF.GRF")) {
            EXPECT_LT(result, 0) << "no file, answered as made";
            return;
        }
        const int16_t r = open(2, "PUSHF.GRF");
        ASSERT_GT(r, 0) << "the file no longer opens";
        const int32_t count = GRD_INFO(k0, r);
        if (!fired) {
            // Three lines before the push, two inside and one after the pop make six. With a
            // failed write the count may be smaller, but the elements it counts must be readable.
            EXPECT_EQ(count, 6);
        }
        // Its section table may be what a failure left out.
        if (select(r, "A") > 0) {
            // All lines were written to A, so its sequence and the count of the whole file must
            // agree.
            EXPECT_EQ(static_cast<int32_t>(numbers_from_start(r).size()), count)
                << "counted elements that are not on the file";
        } else {
            EXPECT_TRUE(fired);
        }
        close(r);
    };
    EXPECT_GT(plat_test::failure_walk({setup, run, check}, plat::IoFault::kFail, "PUSHF.GRF"), 0);
}

TEST_F(GrdObjectTest, ModesOtherThanZeroAreRefused) {
    const int16_t h = open(1, "MODE.GRF");
    const int16_t one = 1;
    const Box box{0, 0, 1, 1};
    const Bytes r = line(0, 0, 1, 1);
    char name[40] = "A";
    int32_t n = 0;
    double b4[4];
    struct Case {
        const char* routine;
        int16_t status;
    };
    // The calls run while this array is filled, in the order written. GRD_ZU comes first, so had
    // it closed the file in spite of its mode, the later entries and the final close would show
    // it.
    const Case cases[] = {
        {"GRD_ZU", GRD_ZU(one, h)},
        {"GRD_AAUF", GRD_AAUF(one, h, name, 40)},
        {"GRD_ANEU", GRD_ANEU(one, h, name, 40)},
        {"GRD_AZU", GRD_AZU(one, h)},
        {"GRD_ANAM", GRD_ANAM(one, h, name, 40)},
        {"GRD_AMIA", GRD_AMIA(one, h, name, 40, b4)},
        {"GRD_MASK", GRD_MASK(one, h, one, one)},
        {"GRD_TYP", GRD_TYP(one, h, one)},
        {"GRD_PUSH", GRD_PUSH(one, h)},
        {"GRD_POP", GRD_POP(one, h)},
        {"GRD_SHR", GRD_SHR(one, h, n, int16_t{20}, k0, box.data(), velk::to_addr(r.data()), int16_t{60})},
        {"GRF_GRA", GRF_GRA(one, h, n, r.data(), k0, box.data())},
        {"GRD_AUF", GRD_AUF(int16_t{4}, "X.GRF", 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, kGrdBadMode) << c.routine;
    // GRD_SHR and GRF_GRA got complete line records, so the mode is the reason for refusal, and
    // the count of 0 shows that neither stored its element.
    EXPECT_EQ(GRD_INFO(k0, h), 0) << "nothing was written";
    EXPECT_EQ(close(h), 0) << "the file is still open";
}

}  // namespace
}  // namespace drw_test
