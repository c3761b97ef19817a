// IOR strings and corbaloc URLs, as a script hands them to the module: to
// tessarin_string_to_object and to the TessarinObject constructor. No
// repository is configured, so a well-formed reference ends in one warning
// without a request on the network.
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using tessarin::host::Value;
    std::string text(reinterpret_cast<const char *>(data), size);
    if (tessarin::fuzz::mayConnect(text))
        return -1;
    tessarin::fuzz::Input input;
    input.request().call("tessarin_string_to_object", {Value::of(text)});
    input.request().create("TessarinObject", {Value::of(text)});
    return 0;
}
