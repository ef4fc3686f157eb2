#pragma once
// The program's one exception type: failures travel as exceptions carrying the text that the
// default error box shows. A failure of a system call also carries its cause, the system's error
// code and text, apart from that message, so that the box keeps its text and the cause still
// reaches whoever looks for it. Message and cause text are UTF-8: a message can name a path in
// any folder, which the ANSI code page cannot always spell.
#include <exception>
#include <string>
#include <utility>

// A Windows or Windows Sockets error code and the system's text for it (platform/SystemError.h
// makes one from a code).
struct ErrorCause {
    unsigned long Code = 0;
    std::string Text;
};

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    ~Exception() override = default;
    Exception(std::string message, ErrorCause cause) : FMessage(std::move(message)), FCause(std::move(cause)) {}

    // What the user is shown, unchanged by the cause.
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

    bool HasCause() const noexcept { return FCause.Code != 0; }
    // 0 when the failure was not a system call's.
    unsigned long ErrorCode() const noexcept { return FCause.Code; }
    const std::string& CauseText() const noexcept { return FCause.Text; }
    // Both, to pass on when one failure is told as another.
    const ErrorCause& Cause() const noexcept { return FCause; }
    // The message, then "(error <code>: <system text>)" when there is a cause. A failure that
    // knows more than its cause adds it here.
    virtual std::string Details() const { return HasCause() ? FMessage + " (" + CauseDetails() + ")" : FMessage; }
    // "error <code>: <system text>", or "error <code>" without a text; empty without a cause.
    std::string CauseDetails() const {
        if (!HasCause()) return {};
        std::string out = "error " + std::to_string(FCause.Code);
        if (!FCause.Text.empty()) out += ": " + FCause.Text;
        return out;
    }

private:
    std::string FMessage;
    ErrorCause FCause;
};

// A cast of an object to a class that it is not an instance of.
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};
