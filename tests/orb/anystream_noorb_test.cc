// Before ORB_init omniORB has no char code sets: the cursor must refuse to
// start rather than marshal through a null converter. No ORB in this binary.
#include "orb/anystream.h"

#include <gtest/gtest.h>

namespace {

TEST(AnyCursorWithoutOrb, RefusesToStart)
{
    CORBA::Any any;
    EXPECT_THROW(tessarin::orb::AnyWriter(any, CORBA::_tc_string), CORBA::BAD_INV_ORDER);
    any <<= CORBA::Long(1);
    EXPECT_THROW(tessarin::orb::AnyReader{any}, CORBA::BAD_INV_ORDER);
}

} // namespace
