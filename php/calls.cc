// Script functions and methods of the layer called from PHP: one handler
// for all, whose arguments are all prefer-by-reference so that out and
// inout values reach the caller's variables.
#include "frontend.h"

#include "Zend/zend_exceptions.h"

#include <cstring>
#include <stdexcept>

namespace tessarin::php {

const zend_internal_arg_info variadicByReference[] = {
    {reinterpret_cast<const char *>(static_cast<uintptr_t>(0)), ZEND_TYPE_INIT_NONE(0), nullptr},
    {"args", ZEND_TYPE_INIT_NONE(_ZEND_ARG_INFO_FLAGS(ZEND_SEND_PREFER_REF, 1, 0)), nullptr},
};

namespace {

// The VM reads the first twelve arguments' modes from quick flags that
// registration does not derive from a variadic argument.
void preferReferences(zend_function *f)
{
    for (uint32_t n = 1; n <= MAX_ARG_FLAG_NUM; ++n)
        ZEND_SET_ARG_FLAG(f, n, ZEND_SEND_PREFER_REF);
}

std::string nameOf(zend_execute_data *execute_data)
{
    zend_string *name = EX(func)->common.function_name;
    return std::string(ZSTR_VAL(name), ZSTR_LEN(name));
}

bool refuseNamedArguments(zend_execute_data *execute_data)
{
    if (!(ZEND_CALL_INFO(execute_data) & ZEND_CALL_HAS_EXTRA_NAMED_PARAMS))
        return false;
    zend_throw_error(nullptr, "%s() does not accept named arguments",
                     ZSTR_VAL(EX(func)->common.function_name));
    return true;
}

// Struct members read where a call of the layer takes them by reference
// (`$o->op($p->member)`): PHP gets a reference made for the read, kept here
// with the member it stands for until the call takes it, so that what the
// call writes reaches the member too.
struct PendingMember {
    zend_reference *ref; // one reference held
    Handle object;
    std::string name;
};
std::vector<PendingMember> pendingMembers;

void dropPending(PendingMember &p)
{
    zval held;
    ZVAL_REF(&held, p.ref);
    zval_ptr_dtor(&held);
}

// Reads whose reference went elsewhere, or nowhere, are forgotten.
void forgetUnclaimedMembers()
{
    for (std::size_t i = 0; i < pendingMembers.size();) {
        if (GC_REFCOUNT(pendingMembers[i].ref) > 1) {
            ++i;
            continue;
        }
        dropPending(pendingMembers[i]);
        pendingMembers.erase(pendingMembers.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

MemberTarget takeMemberTarget(zval *arg)
{
    MemberTarget target;
    if (!Z_ISREF_P(arg))
        return target;
    for (auto it = pendingMembers.begin(); it != pendingMembers.end(); ++it) {
        if (it->ref != Z_REF_P(arg))
            continue;
        target.object = std::move(it->object);
        target.name = std::move(it->name);
        dropPending(*it);
        pendingMembers.erase(it);
        break;
    }
    return target;
}

bool takesReferences(const zend_function *f)
{
    return f && f->type == ZEND_INTERNAL_FUNCTION &&
           static_cast<const void *>(f->common.arg_info) ==
               static_cast<const void *>(variadicByReference + 1);
}

void callFunction(INTERNAL_FUNCTION_PARAMETERS)
{
    callLayerFunction(execute_data, return_value, nullptr);
    resumeBailout();
}

void callMethod(INTERNAL_FUNCTION_PARAMETERS)
{
    zend_function *func = EX(func);
    if (!refuseNamedArguments(execute_data)) {
        guarded([&] {
            Object *self = objectOf(Z_OBJ_P(ZEND_THIS));
            if (!self->handle)
                throw std::runtime_error("the object has no engine value");
            CallArgs args;
            collectArgs(execute_data, args);
            Handle result;
            callWatched(args, [&] {
                result =
                    Handle(driver()->callMethod(*self->handle, nameOf(execute_data), args.raw));
            });
            writeBack(execute_data, args);
            toPhp(*result, return_value);
        });
    }
    // The trampoline was made for this one call.
    zend_string_release_ex(func->common.function_name, 0);
    efree(func);
    resumeBailout();
}

} // namespace

void callLayerFunction(zend_execute_data *execute_data, zval *return_value,
                       const std::function<void(CallArgs &)> &after)
{
    if (refuseNamedArguments(execute_data))
        return;
    guarded([&] {
        CallArgs args;
        collectArgs(execute_data, args);
        Handle result;
        callWatched(args, [&] { result = Handle(driver()->call(nameOf(execute_data), args.raw)); });
        writeBack(execute_data, args);
        toPhp(*result, return_value);
        if (after)
            after(args);
    });
}

void reportFailure(const std::exception &e)
{
    if (EG(exception) || scriptEnding())
        return;
    // A value that cannot be handed over is the script's mistake, reported
    // as the module reports its failures; the call is not made.
    if (dynamic_cast<const ArgumentError *>(&e))
        zend_error(E_WARNING, "Exception: \"%s\"", e.what());
    else
        zend_throw_error(nullptr, "%s", e.what());
}

void collectArgs(zend_execute_data *execute_data, CallArgs &args)
{
    uint32_t n = ZEND_NUM_ARGS();
    zval *arg = ZEND_CALL_ARG(execute_data, 1);
    // Members read for this call are its arguments now, whatever happens.
    std::vector<MemberTarget> members;
    for (uint32_t i = 0; i < n; ++i) {
        members.push_back(takeMemberTarget(arg + i));
        args.anyReference = args.anyReference || Z_ISREF_P(arg + i);
    }
    for (uint32_t i = 0; i < n; ++i, ++arg) {
        try {
            args.handles.push_back(toHost(arg));
        } catch (const NestingError &) {
            throw ArgumentError("Argument " + std::to_string(i + 1) +
                                " is nested more than 256 deep or contains itself");
        }
        args.raw.push_back(args.handles.back().get());
    }
    args.members = std::move(members);
}

void callWatched(CallArgs &args, const std::function<void()> &call)
{
    // Only references are written back: without one, nothing to watch.
    if (!args.anyReference) {
        call();
        args.written.assign(args.raw.size(), false);
        return;
    }
    args.written = driver()->watchWrites(args.raw, call);
}

void writeBack(zend_execute_data *execute_data, CallArgs &args)
{
    zval *arg = ZEND_CALL_ARG(execute_data, 1);
    for (std::size_t i = 0; i < args.raw.size(); ++i, ++arg) {
        if (Z_ISREF_P(arg))
            writeBackInto(Z_REF_P(arg), args, i);
    }
}

void writeBackInto(zend_reference *ref, CallArgs &args, std::size_t i)
{
    if (i >= args.written.size() || !args.written[i])
        return;
    zval converted;
    toPhp(*args.raw[i], &converted);
    if (ZEND_REF_HAS_TYPE_SOURCES(ref)) {
        zend_try_assign_typed_ref(ref, &converted);
    } else {
        zval_ptr_dtor(&ref->val);
        ZVAL_COPY_VALUE(&ref->val, &converted);
    }
    if (args.members[i].object.get())
        driver()->write(*args.members[i].object, {host::Element::property(args.members[i].name)},
                        *args.raw[i]);
}

void referToMember(HostValue &object, zend_string *name, zval *rv)
{
    zend_execute_data *ex = EG(current_execute_data);
    if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type) || !ex->opline ||
        !takesReferences(ex->call ? ex->call->func : nullptr))
        return;
    const zend_op *op = ex->opline;
    if (op->opcode != ZEND_FETCH_OBJ_FUNC_ARG &&
        !(op->opcode == ZEND_FETCH_OBJ_W && (op + 1)->opcode == ZEND_SEND_REF))
        return;
    forgetUnclaimedMembers();
    ZVAL_NEW_REF(rv, rv);
    GC_ADDREF(Z_REF_P(rv));
    pendingMembers.push_back({Z_REF_P(rv), Handle(driver()->share(object)),
                              std::string(ZSTR_VAL(name), ZSTR_LEN(name))});
}

void releaseMemberReferences()
{
    auto all = std::move(pendingMembers);
    pendingMembers.clear();
    for (PendingMember &p : all)
        dropPending(p);
}

void registerFunctions(const std::vector<std::string> &names)
{
    // The names live as long as the process: PHP keeps pointing at them.
    static std::vector<std::string> stored;
    stored = names;
    std::vector<zend_function_entry> entries;
    for (const std::string &name : stored) {
        ArgInfo declared = functionArgInfo(name);
        zif_handler handler = requestFunctionHandler(name);
        if (!handler)
            handler = hookFunctionHandler(name);
        if (!handler)
            handler = callFunction;
        if (declared.info)
            entries.push_back({name.c_str(), handler, declared.info, declared.count, 0});
        else
            entries.push_back({name.c_str(), handler, variadicByReference, 1, 0});
    }
    entries.push_back({nullptr, nullptr, nullptr, 0, 0});
    zend_register_functions(nullptr, entries.data(), nullptr, MODULE_PERSISTENT);
    for (const std::string &name : names) {
        if (functionArgInfo(name).info)
            continue; // by value, as declared
        std::string lower(name);
        zend_str_tolower(&lower[0], lower.size());
        if (auto *f = static_cast<zend_function *>(
                zend_hash_str_find_ptr(CG(function_table), lower.data(), lower.size())))
            preferReferences(f);
    }
}

zend_function *methodTrampoline(zend_class_entry *scope, zend_string *name)
{
    auto *f = static_cast<zend_internal_function *>(ecalloc(1, sizeof(zend_internal_function)));
    f->type = ZEND_INTERNAL_FUNCTION;
    f->fn_flags = ZEND_ACC_CALL_VIA_HANDLER | ZEND_ACC_PUBLIC | ZEND_ACC_VARIADIC;
    f->handler = callMethod;
    f->function_name = zend_string_copy(name);
    f->scope = scope;
    f->num_args = 0;
    f->required_num_args = 0;
    f->arg_info = const_cast<zend_internal_arg_info *>(variadicByReference) + 1;
    auto *fn = reinterpret_cast<zend_function *>(f);
    preferReferences(fn);
    return fn;
}

} // namespace tessarin::php
