// The test programs' main. GoogleTest's own main exits 0 when tests were
// skipped, so a program whose checks did not run would read as passed: here
// a run where something was skipped and nothing failed exits 77, which every
// test program is registered with as CTest's skip code (meter_test()), so
// CTest reports it as skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed != 0) return failed;
    constexpr int kSkipped = 77;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkipped : 0;
}
