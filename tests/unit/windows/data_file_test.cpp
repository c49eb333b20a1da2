// The Windows side of the sector file: GetLastError's codes sorted into error
// numbers, the access steps as CreateFileW's rights, names that the open
// finds in any spelling, and the run lock as other handles see it.

#include <gtest/gtest.h>
#include <windows.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "gamedata/sector_file.hpp"
#include "scratch_directory.hpp"
#include "sector_file_checks.hpp"

namespace kestrovan {
namespace {

using namespace test_support;

class WindowsDataFile : public test_support::sector_file_fixture {};

// The steps ask for reading and writing, writing, reading; every open lets
// others read and write the file meanwhile; the file is created as
// TWDATA.DAT, only where none is.
TEST_F(WindowsDataFile, OpensWithTheAccessStepsAndNoShareRestriction) {
  plan.reset({{call_kind::open, 3, ERROR_ACCESS_DENIED}, {call_kind::open, 4, ERROR_ACCESS_DENIED}});
  file_.open(test_site);
  struct expected_open {
    std::string path;
    DWORD rights;
    DWORD disposition;
  };
  const expected_open expected[] = {
      {"twdata.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
      {"TWDATA.DAT", GENERIC_WRITE, CREATE_NEW},
      {"TWDATA.DAT", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
      {"TWDATA.DAT", GENERIC_WRITE, OPEN_EXISTING},
      {"TWDATA.DAT", GENERIC_READ, OPEN_EXISTING},
  };
  std::vector<const test_support::recorded_call*> opens;
  for (const auto& call : plan.calls) {
    if (call.kind == call_kind::open) opens.push_back(&call);
  }
  ASSERT_EQ(opens.size(), std::size(expected));
  for (std::size_t i = 0; i < opens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opens[i]->path, expected[i].path);
    EXPECT_EQ(opens[i]->rights, expected[i].rights);
    EXPECT_EQ(opens[i]->disposition, expected[i].disposition);
    EXPECT_EQ(opens[i]->share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
  }
}

// The system matches names without regard to case: one open finds the file
// in any spelling, and nothing else is asked.
TEST_F(WindowsDataFile, FindsAnySpellingWithOneOpen) {
  const bytes before = patterned_bytes(offset_of(4) + 126);
  write_file("TwData.Dat", before);
  file_.open(test_site);
  ASSERT_EQ(plan.calls.size(), 1u);
  EXPECT_EQ(plan.calls[0].path, "twdata.dat");
  sector_record record;
  file_.read_record(4, record, test_site);
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(4), 126));
}

// The name's entry is there, yet the open does not find the file: a link to
// nothing, "Path not found", and nothing is created. An entry that opens by
// the time it is asked for (another run has just created it) is taken.
TEST_F(WindowsDataFile, AnEntryThatDoesNotOpenIsPathNotFound) {
  write_file("twdata.dat", patterned_bytes(offset_of(4) + 126));
  const auto contents = test_support::directory_contents();
  plan.reset(first_calls_failing(call_kind::open, {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(error_of([&] { file_.open(test_site); }), error_number::path_not_found);
  EXPECT_EQ(plan.count(call_kind::attributes), 1u);
  EXPECT_EQ(test_support::directory_contents(), contents);

  plan.reset({{call_kind::open, 1, ERROR_FILE_NOT_FOUND}});
  file_.open(test_site);
  EXPECT_EQ(plan.count(call_kind::open), 2u);
  EXPECT_EQ(test_support::directory_contents(), contents);
}

// One call of open, read, write, close failing with a code of GetLastError:
// the error number raised, at the location that the operation's caller
// passed.
TEST_F(WindowsDataFile, SortsSystemErrorsIntoErrorNumbers) {
  using n = error_number;
  using enum call_kind;
  using enum test_support::failing_step;
  constexpr int quota_exceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
  // In an empty directory the calls are: open twdata.dat (missing), its
  // attributes (none), open to create, close, open again, read, length,
  // write, close.
  const test_support::error_row rows[] = {
      {true, {open, 1, ERROR_IO_DEVICE}, opening, n::device_io_error},
      {true, {open, 1, ERROR_WRITE_PROTECT}, opening, n::permission_denied},
      {true, {open, 1, ERROR_SHARING_VIOLATION}, opening, n::permission_denied},
      {true, {open, 1, ERROR_LOCK_VIOLATION}, opening, n::permission_denied},
      {true, {open, 1, ERROR_INVALID_DRIVE}, opening, n::device_unavailable},
      {true, {open, 1, ERROR_BAD_UNIT}, opening, n::device_unavailable},
      {true, {open, 1, ERROR_NOT_READY}, opening, n::disk_not_ready},
      {true, {open, 1, ERROR_NOT_DOS_DISK}, opening, n::disk_media_error},
      {true, {open, 1, ERROR_WRITE_FAULT}, opening, n::device_fault},
      {true, {open, 1, ERROR_CRC}, opening, n::device_io_error},
      {true, {open, 1, ERROR_SEEK}, opening, n::device_io_error},
      {true, {open, 1, ERROR_SECTOR_NOT_FOUND}, opening, n::device_io_error},
      {true, {open, 1, ERROR_READ_FAULT}, opening, n::device_io_error},
      {true, {open, 1, ERROR_GEN_FAILURE}, opening, n::device_io_error},
      {true, {open, 1, ERROR_NOT_ENOUGH_MEMORY}, opening, n::out_of_memory},
      {true, {open, 1, ERROR_OUTOFMEMORY}, opening, n::out_of_memory},
      {true, {open, 1, ERROR_PATH_NOT_FOUND}, opening, n::path_not_found},
      {true, {open, 1, ERROR_TOO_MANY_OPEN_FILES}, opening, n::path_file_access_error},
      {true, {open, 1, ERROR_INVALID_NAME}, opening, n::path_file_access_error},
      {false, {attributes, 1, ERROR_PATH_NOT_FOUND}, opening, n::path_not_found},
      {false, {attributes, 1, ERROR_ACCESS_DENIED}, opening, n::path_file_access_error},
      {false, {attributes, 1, ERROR_NOT_READY}, opening, n::disk_not_ready},
      {false, {open, 2, ERROR_FILE_NOT_FOUND}, opening, n::file_not_found},
      {false, {open, 2, ERROR_PATH_NOT_FOUND}, opening, n::path_not_found},
      {false, {open, 2, ERROR_CANNOT_MAKE}, opening, n::too_many_files},
      {false, {open, 2, ERROR_DISK_FULL}, opening, n::too_many_files},
      {false, {open, 2, quota_exceeded}, opening, n::disk_full},
      {false, {open, 2, ERROR_ACCESS_DENIED}, opening, n::path_file_access_error},
      {false, {open, 2, ERROR_WRITE_PROTECT}, opening, n::permission_denied},
      {false, {open, 2, ERROR_IO_DEVICE}, opening, n::device_io_error},
      {false, {close, 1, ERROR_IO_DEVICE}, opening, n::device_io_error},
      {false, {open, 3, ERROR_FILE_NOT_FOUND}, opening, n::file_not_found},
      {false, {open, 3, ERROR_TOO_MANY_OPEN_FILES}, opening, n::path_file_access_error},
      {false, {open, 3, quota_exceeded}, opening, n::disk_full},
      {true, {read, 1, ERROR_IO_DEVICE}, reading, n::device_io_error},
      {true, {read, 1, ERROR_NEGATIVE_SEEK}, reading, n::bad_record_number},
      {true, {read, 1, ERROR_SEEK_ON_DEVICE}, reading, n::bad_record_number},
      {true, {read, 1, ERROR_INVALID_PARAMETER}, reading, n::bad_record_number},
      {true, {read, 1, ERROR_LOCK_VIOLATION}, reading, n::permission_denied},
      {true, {read, 1, ERROR_ACCESS_DENIED}, reading, n::path_file_access_error},
      {true, {read, 1, ERROR_INVALID_HANDLE}, reading, n::path_file_access_error},
      {true, {read, 1, ERROR_DEV_NOT_EXIST}, reading, n::device_unavailable},
      {true, {read, 1, ERROR_NOT_ENOUGH_MEMORY}, reading, n::out_of_memory},
      {false, {length, 1, ERROR_IO_DEVICE}, writing, n::device_io_error},
      {false, {length, 1, ERROR_NOT_ENOUGH_MEMORY}, writing, n::out_of_memory},
      {true, {write, 1, ERROR_DISK_FULL}, writing, n::disk_full},
      {true, {write, 1, ERROR_HANDLE_DISK_FULL}, writing, n::disk_full},
      {true, {write, 1, quota_exceeded}, writing, n::disk_full},
      {true, {write, 1, ERROR_IO_DEVICE}, writing, n::device_io_error},
      {true, {write, 1, ERROR_WRITE_FAULT}, writing, n::device_fault},
      {true, {write, 1, ERROR_WRITE_PROTECT}, writing, n::permission_denied},
      {true, {write, 1, ERROR_LOCK_VIOLATION}, writing, n::permission_denied},
      {true, {write, 1, ERROR_INVALID_PARAMETER}, writing, n::bad_record_number},
      {true, {write, 1, ERROR_ACCESS_DENIED}, writing, n::path_file_access_error},
      {true, {write, 1, ERROR_DEVICE_NOT_CONNECTED}, writing, n::device_unavailable},
      {true, {close, 1, ERROR_IO_DEVICE}, closing, n::device_io_error},
      {true, {close, 1, ERROR_DISK_FULL}, closing, n::disk_full},
      {true, {close, 1, ERROR_INVALID_HANDLE}, closing, n::path_file_access_error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "call " << static_cast<int>(row.failure.kind) << " #" << row.failure.nth
                                    << " code " << row.failure.error);
    test_support::expect_error_number(row);
  }
}

// ReadFile answers a read at or past the end of the file with
// ERROR_HANDLE_EOF: that is no failure, and no byte was read.
TEST_F(WindowsDataFile, EndOfFileOnAReadIsNoBytes) {
  write_file("twdata.dat", patterned_bytes(offset_of(3) + 126));
  plan.reset({{call_kind::read, 1, ERROR_HANDLE_EOF}});
  file_.open(test_site);
  sector_record record;
  record.bytes.fill(0xAA);
  file_.read_record(3, record, test_site);
  EXPECT_EQ(bytes_of(record), bytes(126, 0));
}

// A handle of the file's own cannot take the run's byte while the run holds
// it, and can once the run has closed the file. The unlock comes first, for
// the byte that was locked.
TEST_F(WindowsDataFile, TheRunLockKeepsOtherHandlesOutUntilTheClose) {
  write_file("twdata.dat", patterned_bytes(offset_of(3) + 126));
  const HANDLE other = CreateFileW(L"twdata.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  file_.open(test_site);
  sector_record record;
  file_.lock_and_read_record(3, record, test_site);
  const auto& lock = plan.calls.back().kind == call_kind::read ? plan.calls[plan.calls.size() - 2] : plan.calls.back();
  ASSERT_EQ(lock.kind, call_kind::lock);
  const std::int64_t byte = lock.offset;
  const auto try_lock = [&](DWORD kind) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(byte & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(byte >> 32);
    if (!LockFileEx(other, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return GetLastError();
    UnlockFileEx(other, 0, 1, 0, &at);
    return static_cast<DWORD>(ERROR_SUCCESS);
  };
  // Neither an exclusive lock nor a shared one: the run's lock is exclusive.
  for (const DWORD kind : {DWORD{LOCKFILE_EXCLUSIVE_LOCK}, DWORD{0}}) {
    EXPECT_EQ(try_lock(kind), static_cast<DWORD>(ERROR_LOCK_VIOLATION)) << "lock flags " << kind;
  }
  file_.close(test_site);
  EXPECT_EQ(try_lock(LOCKFILE_EXCLUSIVE_LOCK), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(other);
  ASSERT_EQ(plan.count(call_kind::unlock), 1u);
  EXPECT_EQ(plan.calls[plan.calls.size() - 2].kind, call_kind::unlock);
  EXPECT_EQ(plan.calls[plan.calls.size() - 2].offset, byte);
}

// Another handle that locks the whole file (another program's, or a run's):
// a holder that never lets go makes the wait end with "Permission denied"
// after every pause, one that lets go during a pause lets the run take the
// lock.
TEST_F(WindowsDataFile, AnotherHandleHoldingTheFileIsWaitedForUpToTheLimit) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  write_file("twdata.dat", before);
  for (const bool lets_go : {false, true}) {
    SCOPED_TRACE(lets_go ? "lets go" : "never lets go");
    const HANDLE holder = CreateFileW(L"twdata.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED from_start{};
    ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start));
    bool held = true;
    const auto let_go = [&] {
      if (std::exchange(held, false)) UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &from_start);
    };
    plan.reset();
    if (lets_go) plan.while_paused = [&] { if (plan.pauses().size() == 3) let_go(); };
    sector_file file(test_support::failing_file_calls());
    file.open(test_site);
    sector_record record;
    const auto error = error_of([&] { file.lock_and_read_record(3, record, test_site); });
    file.close(test_site);
    let_go();
    CloseHandle(holder);
    if (lets_go) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(plan.pauses().size(), 3u);
      EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
    } else {
      EXPECT_EQ(error, error_number::permission_denied);
      const std::vector<int> pauses = plan.pauses();
      EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0), run_lock_wait_limit);
    }
    EXPECT_EQ(read_file("twdata.dat"), before);
  }
}

// A program that holds the file open and lets others only read it, or not
// even that (the game, say): the open is refused as a sharing violation,
// which no access step gets past, and nothing is written.
TEST_F(WindowsDataFile, AFileHeldWithoutSharingWritesIsPermissionDenied) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  write_file("twdata.dat", before);
  for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
    SCOPED_TRACE(share);
    const HANDLE held =
        CreateFileW(L"twdata.dat", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    plan.reset();
    sector_file file(test_support::failing_file_calls());
    EXPECT_EQ(error_of([&] { file.open(test_site); }), error_number::permission_denied);
    EXPECT_EQ(plan.count(call_kind::open), 1u);
    CloseHandle(held);
  }
  EXPECT_EQ(read_file("twdata.dat"), before);
}

// A file system that keeps no locks leaves the file to be read and written
// without one; another handle holding the byte is tried again after a pause;
// anything else is an error before the second read.
TEST_F(WindowsDataFile, GoesOnWithoutALockWhereTheFileSystemKeepsNone) {
  using n = error_number;
  const test_support::lock_row rows[] = {
      {{}, 1, {}},
      {{ERROR_NOT_SUPPORTED}, 1, {}},
      {{ERROR_INVALID_FUNCTION}, 1, {}},
      {{ERROR_LOCK_VIOLATION}, 2, {}},
      {{ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION}, 3, {}},
      {{ERROR_IO_DEVICE}, 1, n::device_io_error},
      {{ERROR_NOT_ENOUGH_MEMORY}, 1, n::out_of_memory},
      {{ERROR_INVALID_HANDLE}, 1, n::path_file_access_error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lock_errors.empty() ? 0 : row.lock_errors.back());
    test_support::expect_lock_outcome(row);
  }
}

// The rollback of a write that made the file grow: the old length back
// through the file pointer and the end of file.
TEST_F(WindowsDataFile, PutsTheOldLengthBackWithTheFilePointer) {
  const bytes before = patterned_bytes(offset_of(9) + 50);
  write_file("twdata.dat", before);
  plan.reset({{call_kind::write, 1, 0, 100}});
  file_.open(test_site);
  sector_record record;
  file_.read_record(9, record, test_site);
  EXPECT_EQ(error_of([&] { file_.write_record(9, record_of(patterned_bytes(126)), test_site); }), error_number::disk_full);
  EXPECT_EQ(read_file("twdata.dat"), before);
  const auto seek = std::find_if(plan.calls.begin(), plan.calls.end(), [](const auto& c) { return c.kind == call_kind::seek; });
  ASSERT_NE(seek, plan.calls.end());
  EXPECT_EQ(seek->offset, static_cast<std::int64_t>(before.size()));
  ASSERT_NE(seek + 1, plan.calls.end());
  EXPECT_EQ((seek + 1)->kind, call_kind::truncate);
}

}  // namespace
}  // namespace kestrovan
