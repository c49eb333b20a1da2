#include "gamedata/sector_file.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "errors/fatal_error.hpp"

namespace kestrovan {
namespace {

using n = error_number;
using data_file::access;
using data_file::created_name;
using data_file::exact_name;

// The access steps: reading and writing, else writing only, else reading only.
access next_access_step(access step) noexcept { return static_cast<access>(static_cast<int>(step) + 1); }

// The run lock is one byte past the farthest byte that a record can hold:
// record positions are at most 2^31 - 1, counted from 1, so no record reaches
// beyond byte 2^31 + 123 (sector 1000's record ends at byte 145151). No
// data lies there, so the lock hinders no program that reads or writes the
// file, the game included; only runs that take the same lock wait for it.
constexpr std::int64_t run_lock_offset = std::int64_t{std::numeric_limits<std::int32_t>::max()} - 1 +
                                         static_cast<std::int64_t>(sector_record::size);

}  // namespace

void sector_file::open(call_site where) {
  if (is_open()) raise_fatal_error(n::file_already_open, where);
  // What the last open of the file knew goes with it.
  knows_record_in_file_ = false;
  locked_byte_ = -1;

  if (name_[0] != '\0') {
    // Every try of the search after the first: one open with what worked. A
    // refusal or a vanished file goes on as open_existing and the first
    // search would.
    const data_file::opened tried = data_file::open_file(calls_, name_.data(), first_access_);
    file_ = tried.file;
    if (is_open()) return;
    if (!tried.missing) {
      if (!tried.refused || first_access_ == access::read_only) raise_fatal_error(tried.failure, where);
      first_access_ = next_access_step(first_access_);  // refused now: the later steps, as open_existing takes them
      if (open_existing(name_.data(), where)) return;
    }
    name_ = {};  // gone since the last open: look for it anew
    first_access_ = access::read_write;
  }
  look_up_and_open(where);
}

// The first open of the run, or one after the file has gone: by the names in
// their order, then by the directory, else the file is created. Apart from
// open, so that the search loop, which open joins, does not carry it.
void sector_file::look_up_and_open(call_site where) {
  if (open_existing(exact_name, where)) return;
  // Where names differ by case, the capitals of a created file come next,
  // unless "twdata.dat" is there and leads nowhere: the game opens that one.
  if (!data_file::names_ignore_case() && open_existing(created_name, where)) {
    const data_file::listed exact = data_file::find_entry(calls_, exact_name);
    if (exact.failure == data_file::no_error && !exact.found) return;
    release();
    name_ = {};
    raise_fatal_error(exact.found ? n::path_not_found : exact.failure, where);
  }
  // Not found by name: the directory tells whether the file is there under
  // another spelling, and else whether it is truly missing. An entry that
  // still cannot be found when opened is a link to nothing (a volume not
  // mounted, say): a file created beside it would never be seen by the game.
  file_name listed{};
  const data_file::listed listing = data_file::find_spelling(calls_, listed);
  if (listing.failure != data_file::no_error) raise_fatal_error(listing.failure, where);
  if (listing.found) {
    if (!open_existing(listed.data(), where)) raise_fatal_error(n::path_not_found, where);
    return;
  }
  // An empty TWDATA.DAT, closed at once. A file that appears under that name
  // meanwhile (another run's) is left as it is, and taken. A name that was
  // there already and does not open is a link to nothing that the listing
  // did not show (Wine shows Windows programs none, and its create matches
  // one in another spelling).
  const data_file::created creation = data_file::create_file(calls_, created_name);
  if (creation.failure != data_file::no_error) raise_fatal_error(creation.failure, where);
  data_file::opened last;
  file_ = open_with_access_steps(created_name, last);
  if (!is_open()) {
    raise_fatal_error(!last.missing ? last.failure : creation.existed ? n::path_not_found : n::file_not_found, where);
  }
  std::memcpy(name_.data(), created_name, sizeof created_name);
}

// The file, or no_handle with the outcome of the last step tried.
data_file::handle sector_file::open_with_access_steps(const char* name, data_file::opened& last) noexcept {
  for (access step = first_access_;; step = next_access_step(step)) {
    last = data_file::open_file(calls_, name, step);
    if (last.file != data_file::no_handle) {
      first_access_ = step;
      return last.file;
    }
    if (!last.refused || step == access::read_only) return data_file::no_handle;
  }
}

// True when the file is open under the name, false when there is no such file.
bool sector_file::open_existing(const char* name, call_site where) {
  data_file::opened last;
  file_ = open_with_access_steps(name, last);
  if (is_open()) {
    if (name != name_.data()) std::memcpy(name_.data(), name, name_.size());
    return true;
  }
  if (last.missing) return false;
  raise_fatal_error(last.failure, where);
}

void sector_file::require_open(call_site where) const {
  if (!is_open()) raise_fatal_error(n::bad_file_name_or_number, where);
}

std::int64_t sector_file::checked_offset(std::int32_t sector_number, call_site where) const {
  const std::int64_t position = record_position(sector_number);
  if (position < 1 || position > std::numeric_limits<std::int32_t>::max()) {
    raise_fatal_error(n::bad_record_number, where);
  }
  return position - 1;
}

// The record as it lies in the file now, zeros beyond the file's end: for
// both reads, and for a write with no read of its record since the open.
inline void sector_file::learn_record_in_file(std::int32_t sector_number, std::int64_t offset, call_site where) {
  const data_file::moved got =
      data_file::read_at(calls_, file_, record_in_file_.bytes.data(), record_in_file_.bytes.size(), offset);
  if (got.count < 0) raise_fatal_error(got.failure, where);
  knows_record_in_file_ = true;
  sector_in_file_ = sector_number;
  bytes_in_file_ = static_cast<std::size_t>(got.count);
  std::fill(record_in_file_.bytes.begin() + static_cast<std::ptrdiff_t>(bytes_in_file_), record_in_file_.bytes.end(),
            std::uint8_t{0});
}

void sector_file::read_record(std::int32_t sector_number, sector_record& record, call_site where) {
  require_open(where);
  learn_record_in_file(sector_number, checked_offset(sector_number, where), where);
  record = record_in_file_;
}

void sector_file::lock_and_read_record(std::int32_t sector_number, sector_record& record, call_site where) {
  require_open(where);
  // A write lock needs write access, and a file open for reading only will
  // not be written: there is nothing to keep other runs from.
  if (first_access_ != access::read_only) take_run_lock(where);
  // Not through read_record, so that the search's read is its only call and
  // is built into the search loop: through it, each draw costs 20
  // instructions more.
  learn_record_in_file(sector_number, checked_offset(sector_number, where), where);
  record = record_in_file_;
}

// Tries the lock, and while another holds it, tries again after pauses that
// grow, until they add up to the limit. No signal and no clock: a stopped
// clock (a test's) does not keep the wait from ending.
void sector_file::take_run_lock(call_site where) {
  int waited = 0;
  for (int pause = first_lock_pause;; pause = std::min(2 * pause, longest_lock_pause)) {
    const data_file::locked lock = data_file::try_lock_byte(calls_, file_, run_lock_offset);
    if (lock.failure != data_file::no_error) raise_fatal_error(lock.failure, where);
    if (!lock.busy) {
      if (lock.held) locked_byte_ = run_lock_offset;
      return;
    }
    if (waited == run_lock_wait_limit) raise_fatal_error(n::permission_denied, where);
    const int this_pause = std::min(pause, run_lock_wait_limit - waited);
    data_file::pause_for(calls_, this_pause);
    waited += this_pause;
  }
}

void sector_file::write_record(std::int32_t sector_number, const sector_record& record, call_site where) {
  require_open(where);
  const std::int64_t offset = checked_offset(sector_number, where);
  if (!knows_record_in_file_ || sector_in_file_ != sector_number) {
    learn_record_in_file(sector_number, offset, where);
  }

  // The length to go back to, when the write can make the file grow: a read
  // that got some of the record's bytes tells where the file ended; one that
  // got none does not, so ask.
  std::int64_t old_length = -1;
  if (bytes_in_file_ == 0) {
    const data_file::moved length = data_file::file_length(calls_, file_);
    if (length.count < 0) raise_fatal_error(length.failure, where);
    old_length = length.count;
  } else if (bytes_in_file_ < sector_record::size) {
    old_length = offset + static_cast<std::int64_t>(bytes_in_file_);
  }

  const data_file::moved put = data_file::write_at(calls_, file_, record.bytes.data(), record.bytes.size(), offset);
  if (put.count == static_cast<std::int64_t>(record.bytes.size())) {
    record_in_file_ = record;
    bytes_in_file_ = record.bytes.size();
    return;
  }
  const data_file::error failure = put.count < 0 ? put.failure : n::disk_full;
  put_back_record_in_file(offset, put.count, old_length);
  release();
  raise_fatal_error(failure, where);
}

// Undoes a failed or short write as far as the system lets it: the old bytes
// where the write may have stored some, then the old length.
void sector_file::put_back_record_in_file(std::int64_t offset, std::int64_t put, std::int64_t old_length) noexcept {
  const std::size_t stored = put < 0 ? sector_record::size : static_cast<std::size_t>(put);
  const std::size_t old_bytes = std::min(stored, bytes_in_file_);
  if (old_bytes > 0) data_file::write_at(calls_, file_, record_in_file_.bytes.data(), old_bytes, offset);
  if (old_length >= 0) data_file::set_file_length(calls_, file_, old_length);
}

}  // namespace kestrovan
