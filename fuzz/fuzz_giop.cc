// GIOP requests to a served object: a script object served by tessarin_run
// on a thread of this process, as Demo::Calculator, gets GIOP 1.2 Requests
// over loopback whose operation the first byte picks and whose arguments
// are the rest of the input. Whatever the data, the serving side must
// neither crash nor report to a sanitizer; replies are read and dropped.
//
// Built as fuzz_contexts (TESSARIN_FUZZ_CONTEXTS), the rest of the input is
// the request's service context list instead, followed by arguments of
// zeros, and the served methods read contexts with tessarin_request_context.
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "giop_peer.h"
#include "process.h"

namespace {

using tessarin::host::Request;
using tessarin::host::Value;

// The serving thread's request, for the methods to call the module.
Request *serving = nullptr;

// What a served method reads of its request's contexts.
void readContexts()
{
#ifdef TESSARIN_FUZZ_CONTEXTS
    for (long id : {0L, 1L, 0x54530001L, 0xffffffffL})
        serving->call("tessarin_request_context", {Value::of(id)});
#endif
}

tessarin::fuzz::Served &served()
{
    static tessarin::fuzz::Served s = [] {
        int port = tessarin::test::freePort();
        auto &h = tessarin::fuzz::host(
            TESSARIN_FUZZ_GIOP_IDL,
            {{"tessarin.ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(port)}});
        h.defineClass("Calc", {{"add",
                                [](Value &, std::vector<Value> &, Value &r) {
                                    readContexts();
                                    r = Value::of(5);
                                }},
                               {"sum",
                                [](Value &, std::vector<Value> &, Value &r) {
                                    readContexts();
                                    r = Value::of(1);
                                }},
                               {"divide", [](Value &, std::vector<Value> &, Value &r) {
                                    r = Value::of(0.5);
                                }}});
        return tessarin::fuzz::serve(h, port, "Calc", "IDL:Demo/Calculator:1.0", &serving);
    }();
    return s;
}

// With their lengths: "add\0x" goes out whole, its NUL inside.
const std::string kOperations[] = {"add",        "sum",
                                   "divide",     "_get_calls",
                                   "_is_a",      "_non_existent",
                                   "absent",     "_set_calls",
                                   "_interface", std::string("add\0x", 5),
                                   "ADD",        "Demo::Calculator::add"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return -1;
    tessarin::fuzz::Served &s = served();
    static std::uint32_t requestId = 0;
    tessarin::fuzz::Cdr m = tessarin::fuzz::request(
        ++requestId, s.key, kOperations[data[0] % (sizeof kOperations / sizeof *kOperations)],
        true);
#ifdef TESSARIN_FUZZ_CONTEXTS
    m.raw(data + 1, size - 1);
    m.bytes.insert(m.bytes.end(), 16, 0);
#else
    tessarin::fuzz::noContexts(m);
    m.raw(data + 1, size - 1);
#endif
    tessarin::fuzz::finish(m);
    static tessarin::fuzz::Connection connection(s.port);
    connection.exchange(m.bytes);
    return 0;
}
