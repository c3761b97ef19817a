// The library's one exported symbol.
#include "module/tessarin.h"

ZEND_GET_MODULE(tessarin)
