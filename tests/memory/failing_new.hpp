#pragma once

// The operator new of failing_new.cpp, as a program sets it from inside.

namespace kestrovan::test_support {

// From now on `count` more allocations succeed and every later one fails;
// -1: all succeed.
void allow_allocations(long count) noexcept;
// How many allocations have been made so far.
long allocations_made() noexcept;

}  // namespace kestrovan::test_support
