/*
 * Finds an error number's text by linear search of a constant table, allocating nothing.
 */
#include "errors/message_table.hpp"

#include <array>
#include <utility>

#include "errors/error_number.hpp"

namespace kestrovan {
namespace {

using n = error_number;

// The size must equal the row count: too small fails to compile, too large adds rows of number 0
// with empty text. Texts stay literals because what() hands out their data() as a C string.
constexpr std::array<std::pair<error_number, std::string_view>, 21> message_table{{
    {n::illegal_function_call, "Illegal function call"},
    {n::overflow, "Overflow"},
    {n::out_of_memory, "Out of memory"},
    {n::type_mismatch, "Type mismatch"},
    {n::out_of_string_space, "Out of string space"},
    {n::device_fault, "Device fault"},
    {n::bad_file_name_or_number, "Bad file name or number"},
    {n::file_not_found, "File not found"},
    {n::file_already_open, "File already open"},
    {n::device_io_error, "Device I/O error"},
    {n::disk_full, "Disk full"},
    {n::bad_record_number, "Bad record number"},
    {n::too_many_files, "Too many files"},
    {n::device_unavailable, "Device unavailable"},
    {n::permission_denied, "Permission denied"},
    {n::disk_not_ready, "Disk not ready"},
    {n::disk_media_error, "Disk-media error"},
    {n::path_file_access_error, "Path/File access error"},
    {n::path_not_found, "Path not found"},
    {n::no_free_sector, "No sector free of fighters"},
    {n::unprintable_error, "Unprintable error"},
}};

}  // namespace

std::string_view message_text(error_number number) noexcept {
  for (const auto& [row_number, text] : message_table) {
    if (row_number == number) return text;
  }
  // Number 54, say, matches no row, so the call repeats with 255, whose row ends the recursion;
  // without that row it would never end.
  return message_text(n::unprintable_error);
}

}  // namespace kestrovan
