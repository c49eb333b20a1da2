#pragma once

#include <windows.h>

#include "platform/data_file.hpp"

namespace kestrovan {

// The Windows calls that the data file makes, each failing with the code that
// GetLastError then gives. Tests swap them to fail a chosen call with a chosen
// code.
struct file_system_calls {
  HANDLE(WINAPI* create_file)(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                        DWORD disposition, DWORD attributes, HANDLE model);
  BOOL(WINAPI* read_file)(HANDLE file, void* buffer, DWORD count, DWORD* got, OVERLAPPED* at);
  BOOL(WINAPI* write_file)(HANDLE file, const void* buffer, DWORD count, DWORD* put, OVERLAPPED* at);
  BOOL(WINAPI* close_handle)(HANDLE file);
  BOOL(WINAPI* get_file_size)(HANDLE file, LARGE_INTEGER* size);
  BOOL(WINAPI* set_file_pointer)(HANDLE file, LARGE_INTEGER to, LARGE_INTEGER* now, DWORD method);
  BOOL(WINAPI* set_end_of_file)(HANDLE file);
  BOOL(WINAPI* lock_file)(HANDLE file, DWORD flags, DWORD reserved, DWORD count_low, DWORD count_high, OVERLAPPED* at);
  BOOL(WINAPI* unlock_file)(HANDLE file, DWORD reserved, DWORD count_low, DWORD count_high, OVERLAPPED* at);
  DWORD(WINAPI* get_file_attributes)(const wchar_t* name);
  void(WINAPI* sleep)(DWORD milliseconds);
};

}  // namespace kestrovan
