// The library's one exported symbol.
#include "module/entry.h"

ZEND_GET_MODULE(tessarin)
