// The behaviour every OrbTest::Calc of the tests has, static or dynamic:
// add returns a + b; mix returns a + 1, sets b to "got <a>" and doubles c;
// fail raises Failure(code, "why"); echo returns its data.
#pragma once

#include <string>

namespace orbtest {

inline long mixResult(long a)
{
    return a + 1;
}
inline std::string mixText(long a)
{
    return "got " + std::to_string(a);
}
inline double mixInout(double c)
{
    return c * 2;
}
inline const char *failReason()
{
    return "why";
}

} // namespace orbtest
