// odd_peer --ior-file FILE [omniORB options]: a static-skeleton
// ServantTest::Odd that sends what a careless peer sends: nil references
// and enum ordinals out of range.
#include "peer_main.h"
#include "servant_test.hh"

namespace {

// The first ordinal past the three enumerators of ServantTest::Hue, so that
// a check off by one lets it through; the stubs write it as it is.
const auto kBadHue = static_cast<ServantTest::Hue>(3);

class Odd : public POA_ServantTest::Odd {
public:
    ServantTest::Base_ptr nilBase() override { return ServantTest::Base::_nil(); }

    ServantTest::Bases *basesWithNil() override
    {
        ServantTest::Base_var me = ServantTest::Base::_unchecked_narrow(_this());
        auto *out = new ServantTest::Bases(3);
        out->length(3);
        (*out)[0] = ServantTest::Base::_duplicate(me.in());
        (*out)[1] = ServantTest::Base::_nil();
        (*out)[2] = ServantTest::Base::_duplicate(me.in());
        return out;
    }

    ServantTest::Hue badHue() override { return kBadHue; }

    ServantTest::Hues *huesWithBad() override
    {
        auto *out = new ServantTest::Hues(3);
        out->length(3);
        (*out)[0] = ServantTest::red;
        (*out)[1] = kBadHue;
        (*out)[2] = ServantTest::blue;
        return out;
    }
};

} // namespace

int main(int argc, char **argv)
{
    return tessarin::test::serveOne<Odd>(argc, argv, "odd_peer");
}
