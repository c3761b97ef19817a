// Preloaded before the address sanitizer's runtime when PHP runs the .phpt
// suites: PHP opens extensions with RTLD_DEEPBIND, which that runtime
// refuses, and the Tessarin libraries do not need it (their engine names
// are their own).
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void *dlopen(const char *file, int mode)
{
    using Open = void *(*)(const char *, int);
    static Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode & ~RTLD_DEEPBIND);
}
