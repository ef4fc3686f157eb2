// The suite takes the program under test as its one argument, as a Unix or a Windows path.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_tests [gtest options] PATH-TO-ORBU.exe\n");
        return 2;
    }
    orbu::e2e::SetProgramPath(orbu::e2e::WindowsPath(argv[1]));
    return RUN_ALL_TESTS();
}
