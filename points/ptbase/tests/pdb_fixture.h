// Fixture of the point database interface tests: heap and object registry
// started, every part of the database forgotten, messages and stop
// questions answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "ptbase_fixture.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptbase_test {

struct Shown {
    int16_t kind;
    int16_t text;
    std::vector<int32_t> values;
    int16_t help;
};

inline std::vector<Shown>& shown() {
    static std::vector<Shown> s;
    return s;
}
inline int16_t& question_answer() {
    static int16_t a = 0;
    return a;
}
inline int& stop_after() {  // stop questions answered "go on" before the one that stops; -1 never
    static int n = -1;
    return n;
}

// Copies the values, so the record outlives the caller's array. Kind 2 gets the scripted answer,
// every other kind 0.
inline int16_t capture_message(int16_t kind, int16_t text, const int32_t* values, int count, int16_t help) {
    shown().push_back({kind, text, std::vector<int32_t>(values, values + count), help});
    return kind == 2 ? question_answer() : int16_t{0};
}
inline bool capture_stop(int16_t) {
    if (stop_after() < 0) return false;
    // Compared before it is lowered: set to 2, two calls return false, the third returns true and
    // leaves -1, after which questions are answered false again.
    return stop_after()-- == 0;
}

inline bool was_shown(int16_t text) {
    for (const auto& s : shown())
        if (s.text == text) return true;
    return false;
}

class PdbTest : public PtbaseTest {
  protected:
    void SetUp() override {
        PtbaseTest::SetUp();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        forget();
        shown().clear();
        question_answer() = 0;
        stop_after() = -1;
        ptbase::set_pdb_message_hook(capture_message);
        ptbase::set_pdb_stop_hook(capture_stop);
    }
    void TearDown() override {
        forget();
        ptbase::set_pdb_message_hook(nullptr);
        ptbase::set_pdb_stop_hook(nullptr);
        screen::registry_reset();
        block::heap_reset();
        // The base goes last because it leaves the temporary folder that the steps above still run
        // in.
        PtbaseTest::TearDown();
    }
    // Drops every open file without writing it, as a crash would.
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }

    static ptbase::PKT_SATZ point(const char* number, double e, double n, double h = 0.0) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        // Exactly 16 characters without a terminating zero: "P1" is stored as P1 and 14 blanks.
        // PDB_PINI has to run before this, as it prepares the whole record.
        std::memcpy(p.number, field16(number).data(), 16);
        p.easting = e;
        p.northing = n;
        p.height = h;
        return p;
    }
    static int32_t add(const char* number, double e, double n, double h = 0.0, int16_t mask = 0x0131) {
        ptbase::PKT_SATZ p = point(number, e, n, h);
        const int16_t db = 0;
        return PDB_PNEU(db, mask, p);
    }
    static int16_t open_db(int16_t flags = 0) { return PDB_AUF(flags); }
    static int16_t close_db() {
        const int16_t db = 0;
        return PDB_ZU(db);
    }
    static std::string number_of(int32_t index) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        if (PDB_PLES(db, index, p) != 0) return "?";
        // For an all-blank number find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // result is an empty string.
        return std::string(p.number, 16).substr(0, std::string(p.number, 16).find_last_not_of(' ') + 1);
    }
    static int32_t find(const char* number) {
        const int16_t db = 0;
        const std::string f = field16(number);
        return PDB_PEXI(db, f.data(), 16);
    }
    static ptbase::PKS_SATZ stored(int32_t index) {
        ptbase::PKS_SATZ r{};
        const int16_t read = 1;
        PKS_CACHE(read, index, r);
        return r;
    }
    static void restore(int32_t index, ptbase::PKS_SATZ r) {
        const int16_t write = 2;
        // A failed assertion leaves only this function; the calling test is marked failed but runs
        // on.
        ASSERT_EQ(PKS_CACHE(write, index, r), 0);
    }
};

}  // namespace ptbase_test
