// The module's options, set once at module start-up.
#include "state/globals.h"

namespace {

TessarinOptions options;

} // namespace

const TessarinOptions &tessarinOptions()
{
    return options;
}

void setTessarinOptions(const TessarinOptions &set)
{
    options = set;
}
