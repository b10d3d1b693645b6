// The main of every test program without a window loop.
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return ptest::FinishTests(RUN_ALL_TESTS());
}
