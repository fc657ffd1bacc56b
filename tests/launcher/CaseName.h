// Names the instances of a table of test cases after each case's `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kq::testing {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace kq::testing
