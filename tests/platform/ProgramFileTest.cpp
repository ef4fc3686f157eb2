// The program's own file, found in one place, and the path forms the file functions take.
#include "platform/ProgramFile.h"

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramFile, IsTheRunningProgramsFullPath) {
    std::vector<wchar_t> big(40000, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, big.data(), static_cast<DWORD>(big.size()));
    ASSERT_GT(n, 0u);
    const std::wstring expected(big.data(), n);
    EXPECT_EQ(ProgramFile(), expected);
    EXPECT_NE(GetFileAttributesW(ProgramFile().c_str()), INVALID_FILE_ATTRIBUTES);
    const std::wstring folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(expected.rfind(folder, 0), 0u);
    EXPECT_EQ(expected.substr(folder.size()), L"platform_tests.exe");
}

TEST(ProgramFile, ATestPutsItElsewhereAndBack) {
    const std::wstring real = ProgramFile();
    const std::wstring stand = L"C:\\\u00DCn\u00EF-\u65E5\u672C-\U0001F600\\ORBU.exe";
    SetProgramFileForTest(stand);
    EXPECT_EQ(ProgramFile(), stand);
    EXPECT_EQ(ProgramFolder(), L"C:\\\u00DCn\u00EF-\u65E5\u672C-\U0001F600\\");
    SetProgramFileForTest(L"");
    EXPECT_EQ(ProgramFile(), real);
}

TEST(ProgramFile, LongPathFormFromMaxPathOn) {
    const std::wstring deep = L"C:\\" + std::wstring(MAX_PATH, L'd') + L"\\ORBU.INI";
    const std::wstring edge = L"C:\\" + std::wstring(MAX_PATH - 4, L'e');   // MAX_PATH - 1 characters
    struct Case {
        std::wstring path, form;
    } cases[] = {
        {L"C:\\ORBU\\ORBU.INI", L"C:\\ORBU\\ORBU.INI"},
        {edge, edge},
        {edge + L"f", L"\\\\?\\" + edge + L"f"},
        {deep, L"\\\\?\\" + deep},
        {L"\\\\?\\" + deep, L"\\\\?\\" + deep},
        {L"\\\\server\\share\\" + std::wstring(MAX_PATH, L'u'),
         L"\\\\?\\UNC\\server\\share\\" + std::wstring(MAX_PATH, L'u')},
    };
    for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.path), c.form) << c.path.size();
}

// A folder deeper than MAX_PATH, made and used through the long form, named with characters
// outside the ANSI code page: the full path of a file in it comes back whole.
TEST(ProgramFile, FullPathNameOfAnyLength) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring root = std::wstring(temp) + L"orbu-deep-" + std::to_wstring(GetCurrentProcessId());
    std::vector<std::wstring> made;
    std::wstring folder = root;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    made.push_back(folder);
    while (folder.size() < MAX_PATH + 40) {
        folder += L"\\\u00DCn\u00EF-\u65E5\u672C-\U0001F600-" + std::wstring(30, L'x');
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(folder).c_str(), nullptr)) << GetLastError();
        made.push_back(folder);
    }
    const std::wstring file = folder + L"\\ORBU.INI";
    EXPECT_EQ(FullPathName(file), file);
    // A relative name is taken against the current folder, as GetFullPathNameW does.
    ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
    EXPECT_EQ(FullPathName(L"sub\\..\\ORBU.INI"), root + L"\\ORBU.INI");
    SetCurrentDirectoryW(temp);
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(LongPathForm(*it).c_str());
    EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
