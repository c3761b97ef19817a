// unserialize() text naming the module's classes: "__wakeup" rebuilds a
// proxy from its "IOR" property and a struct from its repository id and
// members; what comes back is serialised again.
#include <stdexcept>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    if (tessarin::fuzz::mayConnect(text))
        return -1;
    tessarin::fuzz::Input input;
    try {
        tessarin::host::Value value = input.request().unserialize(text);
        input.request().serialize(value);
    } catch (const std::runtime_error &) {
        // Malformed text: the engine layer refuses it.
    }
    return 0;
}
