#include "framework/zppexception.h"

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

void zppReportException(const char *file, int line) noexcept
{
    try {
        throw;
    } catch (const ZppWrongParameterCount &) {
        zend_error(E_WARNING, "Wrong parameter count for member function");
    } catch (const ZppError &e) {
        // Data, not a format: a '%' in the message is shown as it is.
        zend_error(E_WARNING, "%s", e.message().c_str());
    } catch (const ZppException &e) {
        zend_error(E_WARNING, "[%s:%i] ZPP Exception: \"%s\"", e.file().c_str(), e.line(),
                   e.message().c_str());
    } catch (const std::exception &e) {
        zend_error(E_WARNING, "Exception: \"%s\"", e.what());
    } catch (...) {
        zend_error(E_WARNING, "[%s:%i] Unknown exception caught", file, line);
    }
}
