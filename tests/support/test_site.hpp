#pragma once

// The call site that tests of the parts below the run pass where the site
// does not matter: a number that no call site of the run has.

#include "errors/fatal_error.hpp"

namespace kestrovan::test_support {

inline constexpr call_site test_site{0xFFFF};

}  // namespace kestrovan::test_support
