#pragma once
// A settings file of the test's own in a fresh folder, and the class over it.
#include "TempFolder.h"
#include "platform/WideText.h"
#include "settings/IniFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

class SettingsFileTest : public ::testing::Test {
protected:
    void TearDown() override { OverrideSettingsDecimalSeparator(std::nullopt); }

    // The settings file with the given content, and the class over it.
    TIniFile Prepared(const std::string& content)
    {
        orbu::test::WriteBytes(path, content);
        return TIniFile(WideFromAnsi(path));
    }

    orbu::test::TempFolder folder;
    std::string path = folder.File("ORBU.INI");
};
