// The repository's description loader: any text is loaded whole or refused
// with LoadError.
#include <cstdio>
#include <cstdlib>

#include "ird/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static CORBA::ORB_var orb = [] {
        int argc = 0;
        return CORBA::ORB_init(argc, nullptr, "omniORB4");
    }();
    std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        tessarin::ird::Contents::parse(text, orb.in(), 1);
    } catch (const tessarin::ird::LoadError &) {
    }
    return 0;
}
