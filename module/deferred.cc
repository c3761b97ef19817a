// The script functions of deferred requests and per-proxy timeouts:
// tessarin_send, tessarin_wait_all, tessarin_wait_any, tessarin_set_timeout.
#include <string>
#include <vector>

#include "bridge/object.h"
#include "bridge/request.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppfunction.h"
#include "framework/zval_array.h"
#include "module/entry.h"

namespace {

// The call's arguments, one reference each.
struct Arguments {
    // TSRMLS_DC brings its own comma in thread-safe builds, which is why none precedes it.
    Arguments(int count TSRMLS_DC) : all(static_cast<uint32_t>(count))
    {
        if (_zend_get_parameters_array(count, count, all.items TSRMLS_CC) != SUCCESS) {
            // `all` is already constructed and is destroyed as the exception leaves, so it must
            // not keep pointers for which no reference was taken.
            for (uint32_t i = 0; i < all.count; ++i)
                all.items[i] = nullptr;
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        }
        // The engine fills in borrowed pointers; the references are added only once the whole
        // fetch has succeeded.
        for (uint32_t i = 0; i < all.count; ++i)
            addRef(all.items[i]);
    }
    ZvalArray all;
};

// An array of TessarinRequest objects, in its order, with their keys.
struct RequestList {
    // The requests are plain pointers, so the array must stay alive while the list is used;
    // waitForArguments ensures that by declaring its Arguments first. `requests` and `keys` grow
    // together, so one position serves both.
    explicit RequestList(zval *array)
    {
        if (!array || array->type != IS_ARRAY)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        HashTable *table = array->value.ht;
        HashPosition pos;
        // An external position leaves the array's internal pointer, which the script can see,
        // where it was.
        zend_hash_internal_pointer_reset_ex(table, &pos);
        void *data = nullptr;
        for (; zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
             zend_hash_move_forward_ex(table, &pos)) {
            ZppValue element(*static_cast<zval **>(data));
            requests.push_back(ZppClassStatic<TessarinRequest>::get(element));
            char *name = nullptr;
            uint length = 0;
            ulong index = 0;
            Key key;
            key.isString = zend_hash_get_current_key_ex(table, &name, &length, &index, 0, &pos) ==
                           HASH_KEY_IS_STRING;
            // The engine's key length counts the terminating NUL: "ab" comes with length 3, so 2
            // characters are copied. The copy is needed because `name` points into the table.
            if (key.isString)
                key.name.assign(name, length ? length - 1 : 0);
            else
                key.index = static_cast<long>(index);
            keys.push_back(std::move(key));
        }
    }
    struct Key {
        bool isString = false;
        long index = 0;
        std::string name;
    };
    std::vector<TessarinRequest *> requests;
    std::vector<Key> keys;
};

// The optional milliseconds argument at `i`: absent or null waits for ever.
tessarin::orb::Deadline deadlineArgument(ZvalArray &args, uint32_t i)
{
    if (args.count <= i || args.at(i)->type == IS_NULL)
        return std::nullopt;
    // Nothing is converted: a string such as "100" is refused. The value is not checked for sign
    // here but goes to deadlineAfter as it is.
    if (args.at(i)->type != IS_LONG)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return tessarin::orb::deadlineAfter(args.at(i)->value.lval);
}

// wait_all and wait_any: (array $requests, ?int $milliseconds). `answer`
// sets the script's result (null until then) from what waitFor found, -1
// at once for an empty array when waiting for any, and the array's keys.
template <class Answer>
void waitForArguments(INTERNAL_FUNCTION_PARAMETERS, TessarinRequest::Until until, Answer answer)
{
    ZPP_FUNCTION_BODY(return_value, [&](ZppValue &result) {
        const int count = ZEND_NUM_ARGS();
        if (count < 1 || count > 2)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        Arguments args(count TSRMLS_CC);
        RequestList list(args.all.at(0));
        long found = -1;
        // Waiting for any of no requests could never find one, so waitFor is skipped and -1 stays.
        // Waiting for all of none still goes through waitFor.
        if (!list.requests.empty() || until == TessarinRequest::Until::All)
            found = TessarinRequest::waitFor(list.requests, until, deadlineArgument(args.all, 1));
        answer(result, found, list.keys);
    });
}

} // namespace

// Takes the proxy, the operation's name and then any number of arguments for the operation; the
// script gets the object that send() returns.
void tessarin_send(INTERNAL_FUNCTION_PARAMETERS)
{
    ZPP_FUNCTION_BODY(return_value, [&](ZppValue &result) {
        const int count = ZEND_NUM_ARGS();
        if (count < 2)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        Arguments args(count TSRMLS_CC);
        ZppValue proxy(args.all.at(0));
        ZppValue operation(args.all.at(1));
        TessarinObject *object = ZppClassStatic<TessarinObject>::get(proxy);
        if (operation.type() != IS_STRING)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        // The operation's own arguments: those after the proxy and the name.
        ZvalArray callArgs(static_cast<uint32_t>(count - 2));
        // Each argument gets a second reference because both arrays hold it. For a call with
        // proxy, name, 1 and 2 the count is 4, so callArgs has two items, taken from positions 2
        // and 3.
        for (uint32_t i = 0; i < callArgs.count; ++i)
            callArgs.items[i] = addRef(args.all.at(i + 2));
        result.setObject(object->send(operation.string(), callArgs));
    });
}

void tessarin_wait_all(INTERNAL_FUNCTION_PARAMETERS)
{
    waitForArguments(INTERNAL_FUNCTION_PARAM_PASSTHRU, TessarinRequest::Until::All,
                     [](ZppValue &result, long found, const std::vector<RequestList::Key> &) {
                         // A negative result from waitFor gives false, anything else true.
                         result.setBool(found >= 0 ? 1 : 0);
                     });
}

// Answers with the key under which the found request stands in the script's array, not with its
// position. For ['a' => $r, 5 => $s], found 0 gives "a" and found 1 gives 5.
void tessarin_wait_any(INTERNAL_FUNCTION_PARAMETERS)
{
    waitForArguments(INTERNAL_FUNCTION_PARAM_PASSTHRU, TessarinRequest::Until::Any,
                     [](ZppValue &result, long found, const std::vector<RequestList::Key> &keys) {
                         // Returning without setting anything leaves the script's result null,
                         // which differs from the valid key 0.
                         if (found < 0)
                             return;
                         const RequestList::Key &key = keys[static_cast<std::size_t>(found)];
                         if (key.isString)
                             result.setString(key.name.c_str());
                         else
                             result.setLong(key.index);
                     });
}

void tessarin_set_timeout(INTERNAL_FUNCTION_PARAMETERS)
{
    ZPP_FUNCTION_BODY(return_value, [&](ZppValue &result) {
        const int count = ZEND_NUM_ARGS();
        if (count != 2)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        Arguments args(count TSRMLS_CC);
        ZppValue proxy(args.all.at(0));
        TessarinObject *object = ZppClassStatic<TessarinObject>::get(proxy);
        zval *milliseconds = args.all.at(1);
        // The sign is tested before the cast below, where -1 would turn into a huge unsigned
        // timeout. Unlike the wait functions, null is refused here.
        if (milliseconds->type != IS_LONG || milliseconds->value.lval < 0)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        object->setTimeout(static_cast<unsigned long>(milliseconds->value.lval));
        result.setBool(1);
    });
}
