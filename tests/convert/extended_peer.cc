// extended_peer IOR_DIR [omniORB options]: the static-skeleton server of the
// extended conversion tests; writes extended.ior into IOR_DIR. Echoes what it gets and describes
// the content of anys as text.
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "extended.hh"
#include "peer_main.h"

namespace {

// Turns wide text into plain ASCII that a test can compare. Characters below 0x80 stay as they
// are; the others become U+ and their code in decimal, not hex, with no separator, so the four
// characters g, r, 252, 223 give grU+252U+223. The text must be null-terminated.
std::string narrow(const CORBA::WChar *text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? std::string(1, static_cast<char>(*text))
                            : "U+" + std::to_string(static_cast<unsigned long>(*text));
    return out;
}

// Writes the TypeCode kind as a number, then the repository id for the kinds listed, then the
// content if one of the extractions below matches. A Point of 3 and 4 gives
// 15:IDL:Extended/Point:1.0:3,4. A kind without a matching branch ends early: a short is just 2
// and an empty any just 0.
std::string describe(const CORBA::Any &v)
{
    CORBA::TypeCode_var tc = v.type();
    std::ostringstream out;
    out << tc->kind();
    // id() raises BadKind on a TypeCode that has no repository id, such as tk_long, so it is
    // called for these kinds alone.
    switch (tc->kind()) {
    case CORBA::tk_struct:
    case CORBA::tk_union:
    case CORBA::tk_enum:
    case CORBA::tk_alias:
    case CORBA::tk_objref:
        out << ":" << tc->id();
        break;
    default:
        break;
    }
    CORBA::Long l;
    CORBA::LongLong ll;
    CORBA::Double d;
    CORBA::Boolean b;
    const char *s;
    const Extended::Point *point;
    const Extended::Sample *sample;
    const CORBA::LongSeq *longs;
    const CORBA::AnySeq *anys;
    const CORBA::Any *inner;
    // An extraction returns false and leaves the any alone when the type differs, so the chain
    // stops at the first type that matches. The pointers it yields still belong to the any and
    // must not be freed or used after it is gone.
    if (v >>= l)
        out << ":" << l;
    else if (v >>= ll)
        out << ":" << ll;
    else if (v >>= d)
        out << ":" << d;
    else if (v >>= CORBA::Any::to_boolean(b))
        out << ":" << (b ? "true" : "false");
    else if (v >>= s)
        out << ":" << s;
    else if (v >>= point)
        out << ":" << point->x << "," << point->y;
    else if (v >>= sample)
        out << ":" << sample->id << "," << narrow(sample->label.in());
    else if (v >>= longs) {
        out << ":";
        for (CORBA::ULong i = 0; i < longs->length(); ++i)
            out << (i ? "," : "") << (*longs)[i];
    } else if (v >>= anys) {
        // Each element is an any of its own and is described by recursion, with a space between
        // elements: a long 1 and a string a give 19:[3:1 18:a].
        out << ":[";
        for (CORBA::ULong i = 0; i < anys->length(); ++i)
            out << (i ? " " : "") << describe((*anys)[i]);
        out << "]";
    } else if (v >>= inner)
        out << ":(" << describe(*inner) << ")";
    return out.str();
}

// Filled in place and handed over without a copy: omniORB's copy of a
// fixed member loses the digits and scale that marshalling asserts on.
Extended::Sample *makeSample()
{
    // The caller takes over the result. makeAny and outs insert the pointer itself, which makes
    // the any its owner, while refuse keeps it in a unique_ptr.
    auto *made = new Extended::Sample;
    Extended::Sample &s = *made;
    s.id = 1234567890123LL;
    s.big = 18446744073709551615ULL;
    // The member adopts the string and frees it later, so it has to come from wstring_dup and not
    // be the literal itself.
    s.label = CORBA::wstring_dup(L"gr\u00fc\u00df");
    s.t[0] = 1;
    s.t[1] = 2;
    s.t[2] = 3;
    // Setting a member through its modifier also sets the discriminator; for text the tests read
    // back 2, the first of its two labels.
    s.c.text("two");
    s.extra <<= static_cast<CORBA::Long>(9);
    s.price = Extended::Money("12.50");
    return made;
}

// The skeleton releases what a method returns, while the arguments stay the caller's. Results
// returned by pointer are therefore fresh copies, or, for value types, the same object with one
// more reference.
class Peer : public POA_Extended::Peer {
public:
    CORBA::LongLong echoLongLong(CORBA::LongLong v) override { return v; }
    CORBA::ULongLong echoULongLong(CORBA::ULongLong v) override { return v; }
    CORBA::LongDouble echoLongDouble(CORBA::LongDouble v) override { return v; }
    CORBA::WChar echoWChar(CORBA::WChar v) override { return v; }
    CORBA::WChar *echoWString(const CORBA::WChar *v) override { return CORBA::wstring_dup(v); }
    CORBA::WChar *echoWShort3(const CORBA::WChar *v) override { return CORBA::wstring_dup(v); }
    Extended::Money echoFixed(const Extended::Money &v) override { return v; }
    Extended::Triple_slice *echoTriple(const Extended::Triple v) override
    {
        return Extended::Triple_dup(v);
    }
    Extended::Grid_slice *echoGrid(const Extended::Grid v) override
    {
        return Extended::Grid_dup(v);
    }
    Extended::Choice *echoChoice(const Extended::Choice &v) override
    {
        return new Extended::Choice(v);
    }
    Extended::ByColor *echoByColor(const Extended::ByColor &v) override
    {
        return new Extended::ByColor(v);
    }
    // This union comes back by value and not by pointer, as the IDL mapping has it for types of
    // fixed length.
    Extended::ByBool echoByBool(const Extended::ByBool &v) override { return v; }
    CORBA::Any *echoAny(const CORBA::Any &v) override { return new CORBA::Any(v); }
    Extended::Anys *echoAnys(const Extended::Anys &v) override { return new Extended::Anys(v); }
    Extended::Sample *echoSample(const Extended::Sample &v) override
    {
        return new Extended::Sample(v);
    }
    Extended::Samples *echoSamples(const Extended::Samples &v) override
    {
        return new Extended::Samples(v);
    }
    Extended::LongLongs *echoLongLongs(const Extended::LongLongs &v) override
    {
        return new Extended::LongLongs(v);
    }
    Extended::ULongLongs *echoULongLongs(const Extended::ULongLongs &v) override
    {
        return new Extended::ULongLongs(v);
    }

    Extended::BoxedString *echoBoxedString(Extended::BoxedString *v) override
    {
        // The returned pointer counts as a reference that the caller will drop, on top of the one
        // held for the argument. Without the extra count the box would be released twice. A null
        // box has nothing to count and goes back as null.
        if (v)
            v->_add_ref();
        return v;
    }
    Extended::BoxedLongs *echoBoxedLongs(Extended::BoxedLongs *v) override
    {
        if (v)
            v->_add_ref();
        return v;
    }
    Extended::Pair *echoPair(Extended::Pair *p) override
    {
        // As with the boxes, the reference handed back must be added first, and a null value is
        // passed through.
        if (p)
            p->_add_ref();
        return p;
    }
    Extended::Labelled *echoLabelled(Extended::Labelled *l) override
    {
        if (l)
            l->_add_ref();
        return l;
    }
    // Lists both nodes as id:name with a comma between them and null for an absent one. A first
    // node with id 1 and name a and no second node give 1:a,null. The comma depends on the first
    // entry having left some text in out.
    char *showPair(Extended::Pair *p) override
    {
        std::string out;
        for (Extended::Node *n : {p->first(), p->second()})
            out += (out.empty() ? "" : ",") +
                   (n ? std::to_string(n->id()) + ":" + n->name() : std::string("null"));
        return CORBA::string_dup(out.c_str());
    }
    // Zero yields a null box, which is not the same as an empty one; 2 yields a box holding 1 and
    // 2.
    Extended::BoxedLongs *countTo(CORBA::Long n) override
    {
        if (n == 0)
            return nullptr;
        auto *box = new Extended::BoxedLongs;
        box->length(static_cast<CORBA::ULong>(n));
        for (CORBA::Long i = 0; i < n; ++i)
            (*box)[static_cast<CORBA::ULong>(i)] = i + 1;
        return box;
    }
    char *showBoxedString(Extended::BoxedString *v) override
    {
        return CORBA::string_dup(v ? v->_value() : "null");
    }

    // The show methods answer with text made in the peer, so a test sees what arrived there, apart
    // from how a result is converted on the way back.
    char *showULongLong(CORBA::ULongLong v) override
    {
        return CORBA::string_dup(std::to_string(v).c_str());
    }
    char *showWString(const CORBA::WChar *v) override
    {
        return CORBA::string_dup(narrow(v).c_str());
    }
    char *showAny(const CORBA::Any &v) override { return CORBA::string_dup(describe(v).c_str()); }

    CORBA::Any *makeAny(const char *what) override
    {
        auto *any = new CORBA::Any;
        // As a std::string the name is compared by content; == on the raw pointers would compare
        // addresses.
        std::string w = what;
        if (w == "long")
            *any <<= static_cast<CORBA::Long>(5);
        else if (w == "longlong")
            *any <<= static_cast<CORBA::LongLong>(1LL << 40);
        else if (w == "point")
            *any <<= Extended::Point{1, 2};
        else if (w == "sample")
            *any <<= makeSample();
        else if (w == "nested") {
            // The insertion copies inner, so the local any may go out of scope while the outer one
            // keeps its value.
            CORBA::Any inner;
            inner <<= static_cast<CORBA::Long>(7);
            *any <<= inner;
        } else if (w == "color")
            *any <<= Extended::green;
        else if (w == "surrogates")
            // U+1F600 as a UTF-16 peer holds it.
            *any <<= CORBA::Any::from_wstring(L"\xD83D\xDE00!", 0);
        // A name that matches no branch returns the any as it was made, empty; the tests ask for
        // nothing to get this case.
        return any;
    }
    // Fills one parameter of each kind: a is twice the seed, b and d receive heap values that the
    // caller releases, and c goes both in and out.
    void outs(CORBA::LongLong seed, CORBA::LongLong &a, CORBA::WString_out b, Extended::Choice &c,
              CORBA::Any_out d) override
    {
        a = seed * 2;
        b = CORBA::wstring_dup(L"\u00e9t\u00e9");
        // number may be read only while it is the active member, hence the test of the
        // discriminator: 10 comes back as 11. In the other case number(0) makes it the active
        // member.
        if (c._d() == 1)
            c.number(c.number() + 1);
        else
            c.number(0);
        d = new CORBA::Any;
        *d <<= makeSample();
    }
    void refuse(CORBA::LongLong code) override
    {
        // The throw below leaves the function while the sample still exists; the unique_ptr frees
        // it then. The members are copied one by one, and price is not among them.
        std::unique_ptr<Extended::Sample> detail(makeSample());
        Extended::Refused refused;
        refused.reason = CORBA::string_dup("no");
        refused.code = code;
        refused.detail.id = detail->id;
        refused.detail.label = detail->label;
        refused.detail.c = detail->c;
        throw refused;
    }

    // An attribute maps to a pair of overloads, the getter without arguments and the setter with
    // one. The values live in the servant, so they last from one request to the next.
    CORBA::LongLong stamp() override { return stamp_; }
    void stamp(CORBA::LongLong v) override { stamp_ = v; }
    // A copy goes out because the caller releases the result, while payload_ must stay with the
    // servant.
    CORBA::Any *payload() override { return new CORBA::Any(payload_); }
    void payload(const CORBA::Any &v) override { payload_ = v; }

private:
    CORBA::LongLong stamp_ = 0;
    CORBA::Any payload_;
};

} // namespace

int main(int argc, char **argv)
{
    tessarin::test::PeerServer server(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: extended_peer IOR_DIR [omniORB options]\n");
        return 2;
    }
    // The default factories of the value types, which the stubs make but
    // leave to the program to register.
    CORBA::ValueFactoryBase_var node = new Extended::Node_init;
    CORBA::ValueFactoryBase_var labelled = new Extended::Labelled_init;
    CORBA::ValueFactoryBase_var pair = new Extended::Pair_init;
    // On reading a value the ORB looks for a factory under its repository id, so each concrete
    // type needs its own entry: a Pair carries Nodes, and a Labelled arrives under its own id
    // although it derives from Node. The ORB keeps references of its own, so the _var variables
    // can release theirs.
    server.orb()->register_value_factory(Extended::Node::_PD_repoId, node.in());
    server.orb()->register_value_factory(Extended::Labelled::_PD_repoId, labelled.in());
    server.orb()->register_value_factory(Extended::Pair::_PD_repoId, pair.in());
    CORBA::Object_var object = server.activate(new Peer);
    // World passes its temporary directory as argv[1] and reads the object reference from
    // extended.ior in it, so the two file names must agree.
    return server.serve({{object.in(), std::string(argv[1]) + "/extended.ior"}});
}
