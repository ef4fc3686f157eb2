// The system DLLs loaded on first use: from the system folder only, once, and a missing library
// or function is a null pointer the caller can turn into its own error.
#include "platform/SystemLibrary.h"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), n);
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// The system folder as this process sees it; a 32-bit process on 64-bit Windows may be told the
// name of the redirected folder instead.
bool InSystemFolder(const std::wstring& path) {
    wchar_t system[MAX_PATH] = {}, wow64[MAX_PATH] = {};
    const UINT s = GetSystemDirectoryW(system, MAX_PATH);
    const UINT w = GetSystemWow64DirectoryW(wow64, MAX_PATH);
    const std::wstring folder = Lower(FolderOf(path));
    return (s && folder == Lower(std::wstring(system, s)) + L"\\") || (w && folder == Lower(std::wstring(wow64, w)) + L"\\");
}

TEST(SystemLibrary, AMissingLibraryOrFunctionIsNullAndSaysWhy) {
    TSystemLibrary missing(L"orbu-no-such-library.dll");
    EXPECT_EQ(missing.Module(), nullptr);
    EXPECT_EQ(missing.Module(), nullptr);  // asked again: still nothing, no throw
    EXPECT_EQ(missing.Address("CryptProtectData"), nullptr);
    EXPECT_EQ(missing.Function<decltype(&CryptProtectData)>("CryptProtectData"), nullptr);
    EXPECT_EQ(missing.MissingCause().Code, static_cast<unsigned long>(ERROR_MOD_NOT_FOUND));

    TSystemLibrary crypt32(L"crypt32.dll");
    ASSERT_NE(crypt32.Module(), nullptr);
    EXPECT_EQ(crypt32.Address("OrbuNoSuchFunction"), nullptr);
    EXPECT_EQ(crypt32.MissingCause().Code, static_cast<unsigned long>(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(crypt32.MissingCause().Text.empty());
}

TEST(SystemLibrary, AFunctionFoundIsCallableAndTheLibraryComesFromTheSystemFolder) {
    TSystemLibrary crypt32(L"crypt32.dll");
    HMODULE module = crypt32.Module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(crypt32.Module(), module);
    EXPECT_TRUE(InSystemFolder(ModulePath(module))) << ModulePath(module);
    const std::wstring path = TSystemLibrary::PathInSystemFolder(L"crypt32.dll");
    EXPECT_TRUE(InSystemFolder(path)) << path;
    EXPECT_EQ(path.substr(path.size() - 12), L"\\crypt32.dll");

    // Through the pointer, with the system header's own type: "hi" in base64.
    const auto encode = crypt32.Function<decltype(&CryptBinaryToStringA)>("CryptBinaryToStringA");
    ASSERT_NE(encode, nullptr);
    const BYTE bytes[] = {'h', 'i'};
    char text[32] = {};
    DWORD size = sizeof text;
    ASSERT_TRUE(encode(bytes, sizeof bytes, CRYPT_STRING_BASE64, text, &size));
    EXPECT_EQ(std::string(text, 4), "aGk=");
}

TEST(SystemLibrary, ThreadsAskingAtOnceShareOneLoad) {
    TSystemLibrary library(L"version.dll");
    std::vector<HMODULE> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = library.Module(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (HMODULE m : seen) EXPECT_EQ(m, seen[0]);
    EXPECT_NE(library.Address("GetFileVersionInfoSizeW"), nullptr);
}

// A DLL of the asked-for name beside the program is what a bare name would load first; the
// system folder has none, so the answer is no library at all.
TEST(SystemLibrary, ACopyBesideTheProgramIsNotPicked) {
    const std::wstring planted = FolderOf(ModulePath(nullptr)) + L"orbu-planted.dll";
    ASSERT_NE(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted DLL is not built beside the test";

    TSystemLibrary library(L"orbu-planted.dll");
    EXPECT_EQ(library.Module(), nullptr);
    EXPECT_EQ(library.Address("OrbuPlantedMarker"), nullptr);

    // What the bare name would have done.
    HMODULE bare = LoadLibraryW(L"orbu-planted.dll");
    ASSERT_NE(bare, nullptr);
    const auto marker = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(bare, "OrbuPlantedMarker")));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker(), 0x0b5e55ed);
    FreeLibrary(bare);
}

}  // namespace
