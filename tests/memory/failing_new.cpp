// operator new for a program that runs out of memory on purpose: with
// KESTROVAN_ALLOCATIONS=N in its environment, the first N allocations
// succeed and every one after them fails, as when memory has run out for
// good; with "count", none fails and the number made is written to standard
// error at the exit. allow_allocations sets the same from inside a program.

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "failing_new.hpp"

namespace {

long allowed = -1;  // allocations still allowed; -1: no limit
long made = 0;
bool set_up = false;

void write_count() {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, made).ptr;
  *end = '\n';
  const ssize_t written = write(STDERR_FILENO, digits, static_cast<std::size_t>(end + 1 - digits));
  static_cast<void>(written);
}

void set_up_from_environment() noexcept {
  set_up = true;
  const char* setting = std::getenv("KESTROVAN_ALLOCATIONS");
  if (setting == nullptr) return;
  if (std::strcmp(setting, "count") == 0) {
    std::atexit(write_count);
    return;
  }
  allowed = std::strtol(setting, nullptr, 10);
}

void* allocate(std::size_t size) noexcept {
  if (!set_up) set_up_from_environment();
  if (allowed == 0) return nullptr;
  if (allowed > 0) --allowed;
  ++made;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

namespace kestrovan::test_support {

void allow_allocations(long count) noexcept {
  set_up = true;
  allowed = count;
}

long allocations_made() noexcept { return made; }

}  // namespace kestrovan::test_support

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
