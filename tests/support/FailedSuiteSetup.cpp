// Linked into every test program. A fixture whose SetUpTestSuite fails leaves its tests marked
// "skipped", and CTest counts a skipped test as a pass, so a broken shared setup would look green.
// This listener stops the program before such a test is reported, with a failure CTest sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class FailedSuiteSetup : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
    std::printf("[  FAILED  ] %s.%s: the suite's SetUpTestSuite failed (above)\n", test.test_suite_name(), test.name());
    std::fflush(stdout);
    std::_Exit(1);
  }
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSuiteSetup);
  return true;
}();

}  // namespace
