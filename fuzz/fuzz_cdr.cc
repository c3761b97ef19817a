// CDR data read under random TypeCodes by the conversions: the first byte
// picks a type (a primitive, or a struct, exception, alias or recursive
// type of cdr.idl as the repository describes it), the second wraps it in
// sequences and aliases, and the rest is the value's data. It is read as a
// result and as an out argument, and the script value written back.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "convert/fromcorba.h"
#include "convert/tocorba.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "fuzz_world.h"
#include "orb/corba.h"
#include "state/corba_guard.h"
#include "state/globals.h"

#include <omniORB4/anyStream.h>

namespace {

// The module's own ORB and repository, started from its settings.
CORBA::ORB_ptr orb()
{
    return TessarinGlobals::current()->orb();
}

std::vector<CORBA::TypeCode_var> &baseTypes()
{
    static std::vector<CORBA::TypeCode_var> types = [] {
        std::vector<CORBA::TypeCode_var> all;
        for (CORBA::TypeCode_ptr tc :
             {CORBA::_tc_short, CORBA::_tc_ushort, CORBA::_tc_long, CORBA::_tc_ulong,
              CORBA::_tc_float, CORBA::_tc_double, CORBA::_tc_boolean, CORBA::_tc_char,
              CORBA::_tc_octet, CORBA::_tc_string, CORBA::_tc_Object, CORBA::_tc_longlong,
              CORBA::_tc_any, CORBA::_tc_wstring})
            all.push_back(CORBA::TypeCode::_duplicate(tc));
        // The repository's own TypeCodes, complete as a peer's stubs have them.
        CORBA::Repository_ptr repository = TessarinGlobals::current()->repository();
        for (const char *id :
             {"IDL:FuzzCdr/Color:1.0", "IDL:FuzzCdr/Point:1.0", "IDL:FuzzCdr/Node:1.0",
              "IDL:FuzzCdr/Points:1.0", "IDL:FuzzCdr/LongsList:1.0", "IDL:FuzzCdr/Short4:1.0",
              "IDL:FuzzCdr/Mixed:1.0", "IDL:FuzzCdr/Failure:1.0"}) {
            CORBA::Contained_var found = repository->lookup_id(id);
            CORBA::IDLType_var typed = CORBA::IDLType::_narrow(found);
            if (!CORBA::is_nil(typed)) {
                all.push_back(typed->type());
            } else {
                CORBA::ExceptionDef_var ex = CORBA::ExceptionDef::_narrow(found);
                if (CORBA::is_nil(ex)) {
                    std::fprintf(stderr, "fuzz_cdr: the repository has no %s\n", id);
                    std::abort();
                }
                all.push_back(ex->type());
            }
        }
        return all;
    }();
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return -1;
    tessarin::fuzz::host(TESSARIN_FUZZ_CDR_IDL);
    tessarin::fuzz::Input input;
    std::vector<CORBA::TypeCode_var> &types = baseTypes();
    CORBA::TypeCode_var type = CORBA::TypeCode::_duplicate(types[data[0] % types.size()].in());
    CORBA::Any any;
    try {
        // Up to three wrappings: sequence (bounded or not) or alias.
        for (int level = 0; level < (data[1] & 3); ++level) {
            int how = (data[1] >> (2 + 2 * level)) & 3;
            if (how == 0)
                type = orb()->create_alias_tc("IDL:FuzzCdr/Alias:1.0", "Alias", type.in());
            else
                type = orb()->create_sequence_tc(how == 1 ? 0 : how, type.in());
        }
        any.replace(type.in(), nullptr);
        any.PR_streamToWrite().put_octet_array(data + 2, static_cast<int>(size - 2));
    } catch (const CORBA::Exception &) {
        return -1; // no such type (a sequence of exceptions)
    }

    ZPP_GUARD([&] {
        TESSARIN_CORBA_GUARD([&] {
            ZppValue result;
            FromCorba(any, result, type.in());
            // Written back as a served method's result would be.
            CORBA::Any back;
            back.replace(type.in(), nullptr);
            ToCorba(result, back, CORBA::TypeCode::_nil());
        });
    });
    ZPP_GUARD([&] {
        TESSARIN_CORBA_GUARD([&] {
            // As an out argument: the NamedValue's Any into a script variable.
            CORBA::NVList_var list;
            orb()->create_list(1, list.out());
            list->add_value("out", any, CORBA::ARG_OUT);
            ZppValue variable;
            FromCorba(list->item(0), variable);
        });
    });
    return 0;
}
