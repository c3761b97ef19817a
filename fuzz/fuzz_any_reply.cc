// Anys under random TypeCodes received by a client: a script calls
// FuzzAny::Mirror::echo on a fake server over loopback, which replies with the
// input as the result (the first byte picks the reply's byte order, the rest
// is the any: its TypeCode, then its value). Extended types are on, as
// value types, unions and nested anys need them. Whatever the reply, the
// call ends in a value or one exception, and nothing is left behind.
#include <cstdio>
#include <cstdlib>

#include "fuzz_world.h"
#include "giop_peer.h"

namespace {

using tessarin::host::Value;

tessarin::fuzz::FakeServer &server()
{
    static tessarin::fuzz::FakeServer s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return -1;
    tessarin::fuzz::host(TESSARIN_FUZZ_ANY_IDL,
                         {{"tessarin.ExtendedTypes", "1"}, {"tessarin.CallTimeout", "5000"}});
    static const std::string ior = server().ior("IDL:FuzzAny/Mirror:1.0");
    server().setReply(std::vector<std::uint8_t>(data + 1, data + size), !(data[0] & 1));
    tessarin::fuzz::Input input;
    Value object = input.request().call("tessarin_string_to_object", {Value::of(ior)});
    if (object.type() != tessarin::host::Type::Object) {
        std::fprintf(stderr, "fuzz_any_reply: no object for %s\n", ior.c_str());
        std::abort();
    }
    input.request().callMethod(object, "echo", {Value::of(1)});
    return 0;
}
