/*
 * Runs the Google Test cases between the set-up and clean-up of GetIPUnit.
 */
#include "detect/GetIPUnit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GetIPUnitInitialize();
    int result = RUN_ALL_TESTS();
    GetIPUnitFinalize();
    return result;
}
