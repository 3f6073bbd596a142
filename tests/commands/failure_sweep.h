#pragma once
// Each way a file can fail, met with each answer the failure prompt offers.

#include "commands/user_port.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::test {

inline constexpr commands::Button kFailureAnswers[] = {
    commands::Button::Continue, commands::Button::Cancel, commands::Button::TryAgain};

// Runs check(row, answer) for every row (named by its `what`) and every answer, each under a
// trace that says which.
template <class Rows, class Check>
void forEachFailureAndAnswer(const Rows& rows, Check check) {
    for (const auto& row : rows)
        for (const commands::Button answer : kFailureAnswers) {
            SCOPED_TRACE(std::string(row.what) + " / " + std::to_string(static_cast<int>(answer)));
            check(row, answer);
        }
}

// The failure prompt: this text, a warning, and Cancel / Try Again / Continue.
inline void expectFailurePrompt(const ShownBox& box, const std::string& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, commands::Icon::Warning);
    EXPECT_EQ(box.buttons, commands::Buttons::CancelTryContinue);
}

} // namespace korvex::test
