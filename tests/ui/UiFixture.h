#pragma once
// A real application object with one plain form of the tests' own; every message box is
// recorded and answered instead of shown.
#include "platform/Win.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ShownBox {
    std::string text;
    std::string caption;
    UINT flags;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Handles messages until done() holds or the deadline passes; the result of done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);
    // Handles what is pending now.
    void Pump();

    TApplication* App = nullptr;
    TForm* Form = nullptr;
    std::vector<ShownBox> Boxes;
    int BoxAnswer = IDOK;
};
