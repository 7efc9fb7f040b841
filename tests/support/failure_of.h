// The message of the failure an action ends with, for tests of failure paths.
#pragma once

#include <string>

#include "base/failure.h"

namespace zeph::test {

template <class F>
std::string failureOf(F&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

}  // namespace zeph::test
