// bridge_peer IOR_DIR [omniORB options]: the static-skeleton server of the
// bridge tests. Writes echo.ior, derived.ior, links.ior and hidden.ior into IOR_DIR and
// serves until it is stopped (or until a client calls crash()).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "bridge_test.hh"
#include "hidden.hh"
#include "peer_main.h"

namespace {

// An object of an interface from a separate IDL module. Clients get to it through hidden.ior or
// through Echo::hidden().
class Secret : public POA_Hidden::Secret {
public:
    CORBA::Long answer() override { return 42; }
};

// The echo methods return what they were given, the show methods describe it as text, and the give
// and take methods move a type in one direction only. A few operations also record their names for
// lastOperation(), which lets a client find out what arrived.
class Echo : public POA_BridgeTest::Echo {
public:
    // The caller keeps its own reference, so a duplicate is taken here for hidden_ to release.
    explicit Echo(CORBA::Object_ptr hidden) : hidden_(CORBA::Object::_duplicate(hidden)) {}

    CORBA::Short echoShort(CORBA::Short v) override { return v; }
    CORBA::Long echoLong(CORBA::Long v) override { return v; }
    CORBA::UShort echoUShort(CORBA::UShort v) override { return v; }
    CORBA::ULong echoULong(CORBA::ULong v) override { return v; }
    CORBA::Float echoFloat(CORBA::Float v) override { return v; }
    CORBA::Double echoDouble(CORBA::Double v) override { return v; }
    CORBA::Boolean echoBoolean(CORBA::Boolean v) override { return v; }
    CORBA::Char echoChar(CORBA::Char v) override { return v; }
    CORBA::Octet echoOctet(CORBA::Octet v) override { return v; }
    BridgeTest::Color echoColor(BridgeTest::Color v) override { return v; }
    char *echoString(const char *v) override { return CORBA::string_dup(v); }
    char *echoShort3(const char *v) override { return CORBA::string_dup(v); }
    // The argument still belongs to the skeleton and the result is freed by it, so each sequence
    // method has to return a fresh copy.
    BridgeTest::Octets *echoOctets(const BridgeTest::Octets &v) override
    {
        return new BridgeTest::Octets(v);
    }
    BridgeTest::AliasOctets *echoAliasOctets(const BridgeTest::AliasOctets &v) override
    {
        return new BridgeTest::AliasOctets(v);
    }
    BridgeTest::Longs *echoLongs(const BridgeTest::Longs &v) override
    {
        return new BridgeTest::Longs(v);
    }
    BridgeTest::Strings *echoStrings(const BridgeTest::Strings &v) override
    {
        return new BridgeTest::Strings(v);
    }
    BridgeTest::Chars *echoChars(const BridgeTest::Chars &v) override
    {
        return new BridgeTest::Chars(v);
    }
    BridgeTest::Colors *echoColors(const BridgeTest::Colors &v) override
    {
        return new BridgeTest::Colors(v);
    }
    BridgeTest::LongsList *echoLongsList(const BridgeTest::LongsList &v) override
    {
        return new BridgeTest::LongsList(v);
    }
    BridgeTest::TwoLongs *echoTwoLongs(const BridgeTest::TwoLongs &v) override
    {
        return new BridgeTest::TwoLongs(v);
    }
    BridgeTest::LongAlias2 echoAlias(BridgeTest::LongAlias2 v) override { return v; }
    BridgeTest::ULongs *echoULongs(const BridgeTest::ULongs &v) override
    {
        return new BridgeTest::ULongs(v);
    }
    BridgeTest::AliasedLongs *echoAliasedLongs(const BridgeTest::AliasedLongs &v) override
    {
        return new BridgeTest::AliasedLongs(v);
    }

    // The show methods report the value as this process received it. A wrong conversion on the way
    // in cannot be hidden by the opposite mistake on the way back, as it could be with an echo.
    char *showULong(CORBA::ULong v) override { return text(std::to_string(v)); }
    char *showFloat(CORBA::Float v) override
    {
        char buffer[64];
        // Nine significant digits are enough to tell any two float values apart; 0.1 prints as
        // 0.100000001.
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
        return text(buffer);
    }
    char *showChar(CORBA::Char v) override
    {
        // The cast keeps the number between 0 and 255, so byte 0xE9 shows as 233 and not as a
        // negative value.
        return text(std::to_string(static_cast<unsigned char>(v)));
    }
    // Joins the elements with commas, and an empty sequence gives an empty string. The cast to
    // long makes octets print as numbers, where the stream would otherwise write them as
    // characters.
    template <class Sequence> static std::string numbers(const Sequence &v)
    {
        std::ostringstream out;
        for (CORBA::ULong i = 0; i < v.length(); ++i)
            out << (i ? "," : "") << static_cast<long>(v[i]);
        return out.str();
    }
    char *showOctets(const BridgeTest::Octets &v) override { return text(numbers(v)); }
    char *showOctetsWith(const BridgeTest::Octets &v, CORBA::Long n, const BridgeTest::Longs &list,
                         const BridgeTest::TwoOctets &w) override
    {
        return text(numbers(v) + "|" + std::to_string(n) + "|" + numbers(list) + "|" + numbers(w));
    }
    // Prints the elements without the cast in numbers(), which could turn values above 2147483647
    // negative where long has 32 bits.
    char *showULongs(const BridgeTest::ULongs &v) override
    {
        std::ostringstream out;
        for (CORBA::ULong i = 0; i < v.length(); ++i)
            out << (i ? "," : "") << v[i];
        return text(out.str());
    }

    CORBA::LongLong giveLongLong() override { return 1; }
    CORBA::Any *giveAny() override
    {
        auto *any = new CORBA::Any;
        *any <<= static_cast<CORBA::Long>(1);
        return any;
    }
    BridgeTest::Triple_slice *giveTriple() override
    {
        // An array result must come from the generated allocator, because the skeleton gives it
        // back with the matching free function.
        BridgeTest::Triple_slice *triple = BridgeTest::Triple_alloc();
        triple[0] = 1;
        triple[1] = 2;
        triple[2] = 3;
        return triple;
    }
    BridgeTest::Choice *giveChoice() override
    {
        auto *choice = new BridgeTest::Choice;
        // Setting the member also sets the discriminant, so the union is complete with this one
        // call.
        choice->number(1);
        return choice;
    }
    CORBA::WChar *giveWString() override { return CORBA::wstring_dup(L"w"); }
    BridgeTest::LongLongsList *giveLongLongsList() override
    {
        // No element equals a count, and counts differ, so an element not
        // read past (or misread) shifts the following counts visibly.
        auto *list = new BridgeTest::LongLongsList;
        // The inner lengths are 2, 0 and 1, so the data runs 3, 2, 11, 12, 0, 1, 13. The middle
        // list is never sized and stays empty.
        list->length(3);
        (*list)[0].length(2);
        (*list)[0][0] = 11;
        (*list)[0][1] = 12;
        (*list)[2].length(1);
        (*list)[2][0] = 13;
        return list;
    }
    CORBA::ULongLong giveULongLong() override { return 1; }
    CORBA::LongDouble giveLongDouble() override { return 1; }
    CORBA::WChar giveWChar() override { return L'w'; }
    BridgeTest::Money giveFixed() override { return BridgeTest::Money(1); }
    // The take methods have empty bodies because the skeleton has already decoded the argument by
    // the time they run.
    void takeULongLong(CORBA::ULongLong) override {}
    void takeLongDouble(CORBA::LongDouble) override {}
    void takeWChar(CORBA::WChar) override {}
    void takeFixed(const BridgeTest::Money &) override {}
    void takeLongLong(CORBA::LongLong) override {}
    void takeWString(const CORBA::WChar *) override {}
    void takeAny(const CORBA::Any &) override {}
    void takeChoice(const BridgeTest::Choice &) override {}
    void takeTriple(const BridgeTest::Triple) override {}

    void nothing() override { last_ = "nothing"; }
    // Gives each direction a visible effect. With a = 1 and c = 1.5 it sets b to "got 1", doubles
    // c to 3 and returns 2. The string assigned to b is handed over, hence the copy.
    CORBA::Long mix(CORBA::Long a, CORBA::String_out b, CORBA::Double &c) override
    {
        b = CORBA::string_dup(("got " + std::to_string(a)).c_str());
        c = c * 2;
        return tessarin::test::wrappingAdd(a, 1);
    }
    void fail(CORBA::Long code) override { throw BridgeTest::Failure("asked to", code); }
    // Fills both arguments before throwing, so a client can check that neither value reaches it.
    // The exception carries the changed x, which is 99.
    CORBA::Long failAfter(CORBA::Long &x, CORBA::String_out y) override
    {
        x = 99;
        y = CORBA::string_dup("set");
        throw BridgeTest::Failure("after", x);
    }
    // Ends the process at once, without a reply, destructors or exit handlers, so the client loses
    // its connection in the middle of a call.
    void crash() override { _exit(3); }
    CORBA::Long getValue() override
    {
        last_ = "getValue";
        return 7;
    }
    // Attribute accessors record the name under which the request travels, not the attribute's
    // plain name.
    char *name() override
    {
        last_ = "_get_name";
        return CORBA::string_dup("echo");
    }
    CORBA::Long counter() override
    {
        last_ = "_get_counter";
        return counter_;
    }
    void counter(CORBA::Long v) override
    {
        last_ = "_set_counter";
        counter_ = v;
    }
    BridgeTest::Color shade() override { return shade_; }
    void shade(BridgeTest::Color v) override { shade_ = v; }
    // Returns the recorded name without recording itself, so asking twice gives the same answer.
    // It is empty until one of the recording operations has run.
    char *lastOperation() override { return text(last_); }

    // _this() returns a reference that the receiver must release, so it can be passed straight on
    // as the result.
    BridgeTest::Echo_ptr self() override { return _this(); }
    BridgeTest::Echoes *peers(CORBA::Long n) override
    {
        auto *all = new BridgeTest::Echoes;
        all->length(static_cast<CORBA::ULong>(n));
        // Each element takes over a reference of its own from _this(), since the sequence releases
        // its elements one by one.
        for (CORBA::ULong i = 0; i < all->length(); ++i)
            (*all)[i] = _this();
        return all;
    }
    void selfOut(BridgeTest::Echo_out e) override { e = _this(); }
    CORBA::Boolean same(BridgeTest::Echo_ptr e) override
    {
        BridgeTest::Echo_var me = _this();
        // The nil test has to come first, since a nil reference cannot be asked for equivalence.
        return !CORBA::is_nil(e) && e->_is_equivalent(me.in());
    }
    // Hands out a duplicate because the skeleton releases what it returns. Without it the first
    // call would use up the reference held by hidden_.
    CORBA::Object_ptr hidden() override { return CORBA::Object::_duplicate(hidden_.in()); }

    CORBA::Long add(CORBA::Long a, CORBA::Long b) override
    {
        return tessarin::test::wrappingAdd(a, b);
    }
    // Returns size bytes that count upwards and wrap at 256, so byte 255 is 255 and byte 256 is 0
    // again. A receiver can work out any byte from its position.
    BridgeTest::Octets *blob(CORBA::Long size) override
    {
        auto *bytes = new BridgeTest::Octets;
        bytes->length(static_cast<CORBA::ULong>(size));
        for (CORBA::ULong i = 0; i < bytes->length(); ++i)
            (*bytes)[i] = static_cast<CORBA::Octet>(i);
        return bytes;
    }
    CORBA::Long takeOctets(const BridgeTest::Octets &v) override
    {
        return static_cast<CORBA::Long>(v.length());
    }
    // Returns the numbers from 0 to n - 1, so each element equals its index.
    BridgeTest::Longs *makeLongs(CORBA::Long n) override
    {
        auto *values = new BridgeTest::Longs;
        values->length(static_cast<CORBA::ULong>(n));
        for (CORBA::ULong i = 0; i < values->length(); ++i)
            (*values)[i] = static_cast<CORBA::Long>(i);
        return values;
    }
    CORBA::Long takeLongs(const BridgeTest::Longs &v) override
    {
        return static_cast<CORBA::Long>(v.length());
    }

private:
    // Copies into CORBA-allocated memory, which the skeleton frees after the reply. The copy ends
    // at the first NUL in the string.
    static char *text(const std::string &s) { return CORBA::string_dup(s.c_str()); }

    CORBA::Object_var hidden_;
    // Written by nothing(), getValue() and the accessors of name and counter; other operations
    // leave it as it was.
    std::string last_;
    CORBA::Long counter_ = 0;
    BridgeTest::Color shade_ = BridgeTest::red;
};

// Each operation answers with the name of the level it belongs to, so a client can tell which one
// was reached. The attribute always reads 5, and a value written to it is dropped.
class Derived : public POA_BridgeTest::Derived {
public:
    char *fromGrand() override { return CORBA::string_dup("grand"); }
    char *fromA() override { return CORBA::string_dup("a"); }
    CORBA::Long baseAttr() override { return 5; }
    void baseAttr(CORBA::Long) override {}
    char *fromB() override { return CORBA::string_dup("b"); }
    char *fromDerived() override { return CORBA::string_dup("derived"); }
};

// Passes object references around in every position: result, out argument, sequence element and
// struct member. It keeps no state.
class Links : public POA_BridgeTest::Links {
public:
    BridgeTest::Echo_ptr echoEcho(BridgeTest::Echo_ptr e) override
    {
        // The argument remains the skeleton's, so the result needs a reference of its own.
        // Duplicating a nil reference gives nil, so nil passes through as well.
        return BridgeTest::Echo::_duplicate(e);
    }
    void outEcho(BridgeTest::Echo_ptr e, BridgeTest::Echo_out o) override
    {
        o = BridgeTest::Echo::_duplicate(e);
    }
    BridgeTest::Echoes *echoEchoes(const BridgeTest::Echoes &e) override
    {
        return new BridgeTest::Echoes(e);
    }
    BridgeTest::Link *echoLink(const BridgeTest::Link &l) override
    {
        return new BridgeTest::Link(l);
    }
    // Returns nil in each place a reference can stand. The list's single element and the link's
    // target are never assigned, and a new reference member starts as nil.
    BridgeTest::Echo_ptr nils(BridgeTest::Echo_out o, BridgeTest::Echoes_out list,
                              BridgeTest::Link_out l) override
    {
        o = BridgeTest::Echo::_nil();
        list = new BridgeTest::Echoes;
        list->length(1);
        l = new BridgeTest::Link;
        l->label = CORBA::string_dup("none");
        return BridgeTest::Echo::_nil();
    }
    char *codePoints(const char *s, const CORBA::WChar *w) override
    {
        std::string out;
        // Going through unsigned char avoids sign extension, which would turn a byte such as 0xE9
        // into a huge number.
        for (; *s; ++s)
            out += codePoint(static_cast<unsigned char>(*s));
        out += "|";
        for (; *w; ++w)
            out += codePoint(static_cast<unsigned long>(*w));
        return CORBA::string_dup(out.c_str());
    }
    CORBA::WChar *echoWide(const CORBA::WChar *w) override { return CORBA::wstring_dup(w); }
    // Reports only whether each reference arrived as nil. A set reference, a list of a nil and a
    // set one, and a link without a target give "set [nil,set] nil".
    char *show(BridgeTest::Echo_ptr e, const BridgeTest::Echoes &list,
               const BridgeTest::Link &l) override
    {
        std::string out = state(e) + " [";
        for (CORBA::ULong i = 0; i < list.length(); ++i)
            out += (i ? "," : "") + state(list[i].in());
        out += "] " + state(l.target.in());
        return CORBA::string_dup(out.c_str());
    }

private:
    static std::string codePoint(unsigned long c)
    {
        // Characters below 0x80 stand for themselves. Others are written in decimal despite the U+
        // prefix, so 0xE9 becomes U+233.
        return c < 0x80 ? std::string(1, static_cast<char>(c)) : "U+" + std::to_string(c);
    }
    static std::string state(CORBA::Object_ptr o) { return CORBA::is_nil(o) ? "nil" : "set"; }
};

} // namespace

int main(int argc, char **argv)
{
    try {
        tessarin::test::PeerServer server(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: bridge_peer IOR_DIR [omniORB options]\n";
            return 2;
        }
        const std::string dir = argv[1];
        CORBA::Object_var secretRef = server.activate(new Secret);
        // The Secret has to be activated first, because Echo takes its reference in the
        // constructor.
        CORBA::Object_var echoRef = server.activate(new Echo(secretRef.in()));
        CORBA::Object_var derivedRef = server.activate(new Derived);
        CORBA::Object_var linksRef = server.activate(new Links);
        // echo.ior last: the tests wait for it.
        return server.serve({{secretRef.in(), dir + "/hidden.ior"},
                             {derivedRef.in(), dir + "/derived.ior"},
                             {linksRef.in(), dir + "/links.ior"},
                             {echoRef.in(), dir + "/echo.ior"}});
    } catch (const CORBA::Exception &e) {
        // Exit status 1 means a CORBA failure, 2 a missing argument, and 3 comes from crash().
        std::cerr << "bridge_peer: CORBA exception " << e._name() << "\n";
        return 1;
    }
}
