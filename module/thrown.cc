// Failures as thrown exceptions (tessarin.Exceptions): the description that
// the front end turns into an exception object.

#include "convert/strict.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "module/entry.h"
#include "module/keyed.h"
#include "state/corba_guard.h"
#include "state/globals.h"

namespace {

// PHP's own class for a failure that is PHP's own kind of error, whatever
// tessarin.Exceptions says; null for the rest.
const char *phpErrorClass()
{
    try {
        throw;
    } catch (const TessarinTypeError &) {
        return "TypeError";
    } catch (const TessarinStrictError &) {
        return "Error";
    } catch (...) {
        return nullptr;
    }
}

} // namespace

bool reportThrownFailure(const char *file, int line)
{
    const char *phpError = phpErrorClass();
    if (!phpError && !tessarinOptions().exceptions)
        return false; // warned as the failure's text
    ZppValue description = ZppValue::adopt(newValue());
    description.setEmptyArray();
    putKey(description, "message", zppWarningText(file, line));
    try {
        if (phpError) {
            putKey(description, "class", std::string(phpError));
            tessarin_throw(description.get());
            return true;
        }
        throw;
    } catch (const CorbaUserError &e) {
        putKey(description, "class", std::string("TessarinUserException"));
        putKey(description, "id", e.id());
        ZppValue members = ZppValue::adopt(newValue());
        if (e.members() && !e.members()->empty())
            members = ZppValue::adopt(ZppValue::copyValue(e.members()->get()));
        else
            members.setEmptyArray();
        putKey(description, "members", std::move(members));
    } catch (const CorbaSystemError &e) {
        putKey(description, "class", std::string("TessarinSystemException"));
        putKey(description, "name", e.name());
        putKey(description, "minor", static_cast<long>(e.minor()));
        putKey(description, "completed", static_cast<long>(e.completed()));
    } catch (...) {
        putKey(description, "class", std::string("TessarinException"));
    }
    tessarin_throw(description.get());
    return true;
}
