#include "platform/standard_streams.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "errors/fatal_report.hpp"
#include "scratch_directory.hpp"

namespace kestrovan {
namespace {

using namespace test_support;

// The standard handle in place of `stream` for the life of the object.
class standard_handle_swap {
 public:
  standard_handle_swap(DWORD stream, HANDLE handle) : stream_(stream), found_(GetStdHandle(stream)) {
    SetStdHandle(stream_, handle);
  }
  ~standard_handle_swap() { SetStdHandle(stream_, found_); }
  standard_handle_swap(const standard_handle_swap&) = delete;
  standard_handle_swap& operator=(const standard_handle_swap&) = delete;

 private:
  DWORD stream_;
  HANDLE found_;
};

TEST(StandardStreams, TheReportIsWrittenWholeAsItIsAndAFailedWriteIsIgnored) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  const auto report = fatal_report(error_number::overflow, {0x1A5C, 0x0063});
  {
    const standard_handle_swap output(STD_OUTPUT_HANDLE, writing);
    write_to_standard_output(report.view());
    write_to_standard_output("a\nb\x80\xff");  // no text mode: LF stays LF
  }
  CloseHandle(writing);
  std::string got(200, '\0');
  DWORD count = 0;
  std::string all;
  while (ReadFile(reading, got.data(), static_cast<DWORD>(got.size()), &count, nullptr) && count > 0) {
    all.append(got.data(), count);
  }
  CloseHandle(reading);
  EXPECT_EQ(all, "\r\nOverflow in module KESTROV  at address 1A5C:0063\r\na\nb\x80\xff");

  // Every write through a handle open for reading fails: the write gives up
  // at once, and the file holds what it held, nothing of the report.
  const scratch_directory scratch;
  write_file("kept.txt", {'k', 'e', 'p', 't'});
  const HANDLE only_reading = CreateFileW(L"kept.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(only_reading, INVALID_HANDLE_VALUE);
  {
    const standard_handle_swap output(STD_OUTPUT_HANDLE, only_reading);
    write_to_standard_output(report.view());
  }
  CloseHandle(only_reading);
  EXPECT_EQ(read_file("kept.txt"), (bytes{'k', 'e', 'p', 't'}));
}

// A standard handle that names nothing in the program is put on NUL; one
// that names something, or none at all, is left as it is.
TEST(StandardStreams, AHandleThatNamesNothingIsPutOnNul) {
  const HANDLE nothing = reinterpret_cast<HANDLE>(std::intptr_t{0x7FF8});
  ASSERT_EQ(GetFileType(nothing), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
  const standard_handle_swap error(STD_ERROR_HANDLE, nothing);
  const standard_handle_swap input(STD_INPUT_HANDLE, nullptr);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  prepare_standard_streams();
  const HANDLE placed = GetStdHandle(STD_ERROR_HANDLE);
  EXPECT_NE(placed, nothing);
  EXPECT_EQ(GetFileType(placed), static_cast<DWORD>(FILE_TYPE_CHAR));
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(placed, "x", 1, &put, nullptr));
  EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), nullptr);
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
  CloseHandle(placed);
}

}  // namespace
}  // namespace kestrovan
