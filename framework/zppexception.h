// The module's error model: every failure inside the module is a
// ZppException subclass, thrown by value with the throw site's file and line.
// Entry points run their body in zppGuard, which turns any escaping
// exception into exactly one host warning.
#pragma once

#include <exception>
#include <string>

class ZppException : public std::exception {
public:
    ZppException(const char *message, const char *file, int line);
    ~ZppException() override;
    ZppException(const ZppException &) = default;
    ZppException &operator=(const ZppException &) = default;

    const char *what() const noexcept override;
    const std::string &message() const { return message_; }
    const std::string &file() const { return file_; }
    int line() const { return line_; }

private:
    std::string message_;
    std::string file_;
    int line_;
};

// A failure with a text of its own, written for the script's user.
class ZppError : public ZppException {
public:
    ZppError(const char *message, const char *file, int line) : ZppException(message, file, line) {}
    ZppError(const std::string &message, const char *file, int line)
        : ZppException(message.c_str(), file, line)
    {
    }
};

class ZppWrongParameterCount : public ZppError {
public:
    ZppWrongParameterCount(const char *file, int line)
        : ZppError("Wrong parameter count", file, line)
    {
    }
};

class ZppTypeMismatchException : public ZppException {
public:
    ZppTypeMismatchException(const char *file, int line) : ZppException("Type mismatch", file, line)
    {
    }
};

class ZppNullPointerException : public ZppException {
public:
    ZppNullPointerException(const char *file, int line) : ZppException("Null pointer", file, line)
    {
    }
};

class ZppOutOfBounds : public ZppException {
public:
    ZppOutOfBounds(const char *file, int line) : ZppException("Out of bounds", file, line) {}
};

// Where failures go instead of warnings when a module asks for it: called
// from inside the catch handler with the entry point's file and line, it
// reports the exception being handled and answers true, or answers false
// to leave it to the warning. Set at module start-up; null: warnings.
using ZppFailureReporter = bool (*)(const char *file, int line);
void zppSetFailureReporter(ZppFailureReporter reporter);

// The text of the warning that zppReportException gives for the exception
// being handled. Call only from inside a catch handler.
std::string zppWarningText(const char *file, int line);

// Reports the exception being handled as one E_WARNING. Call only from
// inside a catch handler; `file` and `line` name the entry point.
void zppReportException(const char *file, int line) noexcept;

// The entry-point guard: runs `body`; an exception that leaves it becomes one
// warning and the entry point returns normally.
template <typename Body> void zppGuard(const char *file, int line, Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        zppReportException(file, line);
    }
}

#define ZPP_GUARD(...) ::zppGuard(__FILE__, __LINE__, __VA_ARGS__)
