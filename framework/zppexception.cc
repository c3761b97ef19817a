#include "framework/zppexception.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "framework/zppmodule.h"
#include "host/engine.h"

ZppException::ZppException(const char *message, const char *file, int line)
    : std::exception(), message_(message ? message : ""), file_(file ? file : ""), line_(line)
{
    // The singleton is read directly: while the module object is being made
    // (or after it is gone) nothing aborts.
    ZppModule *module = ZppModule::current();
    if (module && module->abortOnException())
        std::abort();
}

ZppException::~ZppException() = default;

const char *ZppException::what() const noexcept
{
    return message_.c_str();
}

namespace {

ZppFailureReporter failureReporter = nullptr;

std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, ap);
    va_end(ap);
    return text;
}

} // namespace

void zppSetFailureReporter(ZppFailureReporter reporter)
{
    failureReporter = reporter;
}

std::string zppWarningText(const char *file, int line)
{
    try {
        throw;
    } catch (const ZppWrongParameterCount &) {
        return "Wrong parameter count for member function";
    } catch (const ZppError &e) {
        return e.message();
    } catch (const ZppException &e) {
        return formatted("[%s:%i] ZPP Exception: \"%s\"", e.file().c_str(), e.line(),
                         e.message().c_str());
    } catch (const std::exception &e) {
        return formatted("Exception: \"%s\"", e.what());
    } catch (...) {
        return formatted("[%s:%i] Unknown exception caught", file, line);
    }
}

void zppReportException(const char *file, int line) noexcept
{
    try {
        if (failureReporter && failureReporter(file, line))
            return;
        // Data, not a format: a '%' in the message is shown as it is.
        zend_error(E_WARNING, "%s", zppWarningText(file, line).c_str());
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}
