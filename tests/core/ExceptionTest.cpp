/*
 * Builds exceptions with and without a cause, a number and a text, and compares what each reports
 * about itself in one loop over a table.
 */
#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

// The message stays what the error box shows; the cause is only in the details.
TEST(Exception, MessageAndCauseApart) {
    struct Case {
        Exception error;
        // Number 0 counts as no cause even when a text comes with it, so "ignored" must not reach
        // the details.
        bool hasCause;
        std::string details;
    } cases[] = {
        {Exception("Unable to write to C:\\ORBU.INI"), false, "Unable to write to C:\\ORBU.INI"},
        {Exception("Unable to write to C:\\ORBU.INI", {32, "Sharing violation."}), true,
         "Unable to write to C:\\ORBU.INI (error 32: Sharing violation.)"},
        {Exception("Socket Error # 10060", {10060, ""}), true, "Socket Error # 10060 (error 10060)"},
        {Exception("No cause", {0, "ignored"}), false, "No cause"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.HasCause(), c.hasCause) << c.details;
        EXPECT_EQ(c.error.Details(), c.details);
        EXPECT_EQ(c.error.what(), c.error.Message()) << c.details;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the details begin with the message.
        EXPECT_EQ(c.details.rfind(c.error.Message(), 0), 0u) << c.details;
    }
}

}  // namespace
