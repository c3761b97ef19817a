// The module's options, read from the settings at start-up and at each request's start.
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
