// The store check (tests only): the stores that keep keyed records (the
// configuration records, the status tables, the record files) tell it of
// every read that failed (an I/O error or refused memory, never "not
// found") and of every write. A write of a record, item or row whose read
// failed before and has not been read since is a finding: defaults or
// stale data stored over what the user had. Off outside test mode
// (VELK_TEST set): then nothing is recorded and a call costs one load.
#pragma once

#include <cstdint>
#include <string>

#pragma GCC visibility push(default)
namespace plat {

// The whole file or table rather than one record of it.
constexpr int64_t kStoreWhole = -1;

// True in test mode: callers that must build the file's name first ask.
bool store_check_on();
void store_read_failed(const char* store, const std::string& file, int64_t key);
// A read of the key that went through: its earlier failure is forgotten.
void store_read_ok(const char* store, const std::string& file, int64_t key);
void store_written(const char* store, const std::string& file, int64_t key);
// Findings since the process started.
int32_t store_findings();
// The last finding: store, file and key ("" when there was none).
const char* store_last_finding();
// Forgets the failed reads remembered so far (a test's start); the count
// of findings stays.
void store_check_reset();

}  // namespace plat
#pragma GCC visibility pop
