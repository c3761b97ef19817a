// Anys under random TypeCodes received by a served object: a script object
// served by tessarin_run as FuzzAny::Mirror gets GIOP 1.2 Requests for echo
// over loopback whose argument is the input (the first byte picks the
// request's byte order, the rest is the any: its TypeCode, then its value),
// and returns it, so that the value goes back out as the result. Extended
// types are on. Whatever the data, the serving side must neither crash nor
// report to a sanitizer; replies are read and dropped.
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "giop_peer.h"
#include "process.h"

namespace {

using tessarin::host::Value;

tessarin::fuzz::Served &served()
{
    static tessarin::fuzz::Served s = [] {
        int port = tessarin::test::freePort();
        auto &h = tessarin::fuzz::host(
            TESSARIN_FUZZ_ANY_IDL,
            {{"tessarin.ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(port)},
             {"tessarin.ExtendedTypes", "1"}});
        h.defineClass("Echo", {{"echo", [](Value &, std::vector<Value> &args, Value &r) {
                                    if (!args.empty())
                                        r = args[0];
                                }}});
        return tessarin::fuzz::serve(h, port, "Echo", "IDL:FuzzAny/Mirror:1.0");
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return -1;
    tessarin::fuzz::Served &s = served();
    static std::uint32_t requestId = 0;
    tessarin::fuzz::Cdr m = tessarin::fuzz::request(++requestId, s.key, "echo", !(data[0] & 1));
    tessarin::fuzz::noContexts(m);
    m.raw(data + 1, size - 1);
    tessarin::fuzz::finish(m);
    static tessarin::fuzz::Connection connection(s.port);
    connection.exchange(m.bytes);
    return 0;
}
