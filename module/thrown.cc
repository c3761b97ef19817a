// Failures as thrown exceptions (tessarin.Exceptions): the description that
// the front end turns into an exception object.
#include <cstring>

#include "convert/strict.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "module/entry.h"
#include "state/corba_guard.h"
#include "state/failure_context.h"
#include "state/globals.h"

namespace {

// Stores `value` under `key`, taking over its one reference.
void put(ZppValue &array, const char *key, ZppValue value)
{
    zval *raw = value.detach();
    // The key length includes the NUL, as PHP's string keys do: "class" is stored with length 6.
    // The table takes over the detached reference; if the insertion fails, nobody else holds it,
    // so it is released here.
    if (zend_hash_add_or_update(array.array()->table(), key,
                                static_cast<uint>(std::strlen(key) + 1), &raw, sizeof raw, nullptr,
                                HASH_UPDATE) != SUCCESS)
        releaseValue(raw);
}

void put(ZppValue &array, const char *key, const std::string &text)
{
    ZppValue value = ZppValue::adopt(newValue());
    value.setString(text.c_str());
    put(array, key, std::move(value));
}

void put(ZppValue &array, const char *key, long n)
{
    ZppValue value = ZppValue::adopt(newValue());
    value.setLong(n);
    put(array, key, std::move(value));
}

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

// What the failure being handled concerned, as it was noted on its way out.
FailureContext failureContext()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return takeFailureContext(e);
    } catch (...) {
        return {};
    }
}

void putUnlessEmpty(ZppValue &array, const char *key, const std::string &text)
{
    if (!text.empty())
        put(array, key, text);
}

// "operation", "target" ("id", "address") and "repository", where known.
ZppValue contextArray(const FailureContext &context)
{
    ZppValue array = ZppValue::adopt(newValue());
    array.setEmptyArray();
    putUnlessEmpty(array, "operation", context.operation);
    if (!context.typeId.empty() || !context.address.empty()) {
        ZppValue target = ZppValue::adopt(newValue());
        target.setEmptyArray();
        putUnlessEmpty(target, "id", context.typeId);
        putUnlessEmpty(target, "address", context.address);
        put(array, "target", std::move(target));
    }
    putUnlessEmpty(array, "repository", context.repository);
    return array;
}

} // namespace

bool reportThrownFailure(const char *file, int line)
{
    // Taken in any case: a context is kept only until its failure is reported.
    const FailureContext context = failureContext();
    const char *phpError = phpErrorClass();
    if (!phpError && !tessarinOptions().exceptions)
        return false; // warned as the failure's text
    ZppValue description = ZppValue::adopt(newValue());
    description.setEmptyArray();
    put(description, "message", zppWarningText(file, line));
    put(description, "context", contextArray(context));
    try {
        if (phpError) {
            put(description, "class", std::string(phpError));
            tessarin_throw(description.get());
            return true;
        }
        throw;
    } catch (const CorbaUserError &e) {
        put(description, "class", std::string("TessarinUserException"));
        put(description, "id", e.id());
        ZppValue members = ZppValue::adopt(newValue());
        if (e.members() && !e.members()->empty())
            members = ZppValue::adopt(ZppValue::copyValue(e.members()->get()));
        else
            members.setEmptyArray();
        put(description, "members", std::move(members));
    } catch (const CorbaSystemError &e) {
        put(description, "class", std::string("TessarinSystemException"));
        put(description, "name", e.name());
        put(description, "minor", static_cast<long>(e.minor()));
        put(description, "completed", static_cast<long>(e.completed()));
    } catch (...) {
        put(description, "class", std::string("TessarinException"));
    }
    tessarin_throw(description.get());
    return true;
}
