// Struct values on the wire: arguments, results, out and inout values and
// sequences of structs, against the static-skeleton peer.
#include "struct_fixture.h"

namespace structtest {
namespace {

using CallsTest = StructFixture;

// Builds a Point bound through the constructor's repository id, then sets both members by property
// writes. The class name is a parameter because the mirror test sends the same values under both
// script classes.
Value point(Request &request, long x, long y, const char *className)
{
    Value p = request.create(className, {Value::of(kPoint)});
    request.write(p, "x", Value::of(x));
    request.write(p, "y", Value::of(y));
    return p;
}

TEST_F(CallsTest, StructArgumentAndResult)
{
    Value peer = shapes();
    for (const char *className : {"TessarinStruct", "VavedStruct"}) {
        SCOPED_TRACE(className);
        // The two members differ in size and sign, so a swap can't go unnoticed: (3,-4) must come
        // back as (-4,3), and a plain echo would already fail on x.
        Value p = point(request(), 3, -4, className);
        Value m = call(peer, "mirror", {p});
        ASSERT_EQ(m.type(), Type::Object);
        // Results are always of the main class.
        EXPECT_EQ(m.className(), "TessarinStruct");
        EXPECT_EQ(request().read(m, "x").asLong(), -4);
        EXPECT_EQ(request().read(m, "y").asLong(), 3);
        // Readable members alone would not prove that the result is bound. This also requires a
        // live handle under key 0, which the result needs to be passed on as an argument.
        EXPECT_TRUE(function("tessarin_is_valid", {m}).asBool());
    }
}

TEST_F(CallsTest, MembersNeverSetTravelAsNullConverts)
{
    Value peer = shapes();
    // label, weight and shown are left unset. where gets a Point with neither member set, so the
    // null conversion is also exercised one level down. where and path themselves must be given,
    // because null doesn't convert to a struct or a sequence.
    Value l = make(kLabelled);
    request().write(l, "where", make(kPoint));
    request().write(l, "path", Value::array());
    // Not a member: accepted, never sent.
    request().write(l, "c", Value::of("never sent"));
    // Null arrives as the empty string, 0 and false according to the member's type, and the
    // untouched Point as (0,0).
    EXPECT_EQ(call(peer, "show", {l}).asString(), "label= where=(0,0) path= weight=0 shown=false");
}

TEST_F(CallsTest, MembersGoInTheTypesOrderWhateverTheArrayOrder)
{
    Value peer = shapes();
    // Members restored in reverse order, one of them missing (sent as null).
    Value l = request().unserialize(
        R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:27:"IDL:StructTest/Labelled:1.0";)"
        R"(s:7:"Members";a:4:{s:5:"shown";b:1;s:4:"path";a:1:{i:0;)"
        R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
        R"(s:7:"Members";a:2:{s:1:"y";i:6;s:1:"x";i:5;}}})"
        R"(s:5:"where";O:11:"VavedStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
        R"(s:7:"Members";a:1:{s:1:"y";i:2;}}s:5:"label";s:2:"up";}})");
    // Checked before the call, so that a warning from restoring isn't mistaken for one from
    // sending.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    // The missing member is weight, hence 0. where holds only y=2, so its x goes as 0 and gives
    // (0,2). The path element lists y=6 before x=5 and still arrives as (5,6), so members are
    // matched by name at each level.
    EXPECT_EQ(call(peer, "show", {l}).asString(),
              "label=up where=(0,2) path=(5,6) weight=0 shown=true");
}

TEST_F(CallsTest, ArgumentsThatAreNotTheExpectedStruct)
{
    Value peer = shapes();
    // Twin has the same member names and values as a Point would, so only its repository id can
    // cause the refusal.
    Value twin = make(kTwin);
    request().write(twin, "x", Value::of(1));
    request().write(twin, "y", Value::of(2));
    // The right class, but never constructed with an id, so there is no native object behind it.
    // That is reported as a null pointer, not as a type mismatch.
    Value unbound = Value::object("TessarinStruct");
    Value proxy = shapes();
    // This value and the next each lack just one of the two members that null can't fill, which
    // ties the warning to that member. The other unset members would convert.
    Value labelledWithoutWhere = make(kLabelled);
    request().write(labelledWithoutWhere, "path", Value::array());
    Value labelledWithoutPath = make(kLabelled);
    request().write(labelledWithoutPath, "where", make(kPoint));
    Value linkWithoutTarget = make(kLink);
    Value refused = make(kRefused);

    struct Case {
        const char *what;
        const char *method;
        Value argument;
        std::string warning;
    };
    std::vector<Case> cases = {
        {"same members, other type", "mirror", twin, zppWarning("Type mismatch")},
        {"an exception", "mirror", refused, zppWarning("Type mismatch")},
        {"a number", "mirror", Value::of(5), zppWarning("Type mismatch")},
        {"null", "mirror", Value::null(), zppWarning("Type mismatch")},
        {"an object proxy", "mirror", proxy, zppWarning("Type mismatch")},
        {"no native object", "mirror", unbound, zppWarning("Null pointer")},
        {"struct member never set", "show", labelledWithoutWhere, zppWarning("Type mismatch")},
        {"sequence member never set", "show", labelledWithoutPath, zppWarning("Type mismatch")},
        {"reference member never set", "weigh", linkWithoutTarget, zppWarning("Type mismatch")},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A refused argument must give one warning and a null result. A struct-typed result must
        // not come back half filled or as an empty object.
        Value result = request().callMethod(peer, c.method, std::vector<Value>{c.argument});
        EXPECT_TRUE(matches(oneWarning(), c.warning));
        EXPECT_TRUE(result.isNull());
    }
}

TEST_F(CallsTest, ReferenceMember)
{
    Value peer = shapes();
    Value link = make(kLink);
    // The proxy under test doubles as the reference stored in the struct, so an object member is
    // sent next to a plain one in the same value.
    request().write(link, "target", peer);
    request().write(link, "weight", Value::of(4));
    EXPECT_EQ(call(peer, "weigh", {link}).asLong(), 4);
}

TEST_F(CallsTest, SequencesOfStructs)
{
    Value peer = shapes();
    // Element i is the point (i, 2i), so a length of 3 gives (0,0), (1,2) and (2,4).
    Value line = call(peer, "line", {Value::of(3)});
    ASSERT_EQ(line.type(), Type::Array);
    ASSERT_EQ(line.count(), 3u);
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Value p = line.get(Key::of(i));
        EXPECT_EQ(p.className(), "TessarinStruct");
        EXPECT_EQ(request().read(p, "x").asLong(), i);
        EXPECT_EQ(request().read(p, "y").asLong(), 2 * i);
    }
    // The total adds both members of each point: 0+0 + 1+2 + 2+4 = 9. The array received above
    // goes back out unchanged.
    EXPECT_EQ(call(peer, "total", {line}).asLong(), 9);
    // A sequence of length zero is an empty array, not null.
    EXPECT_EQ(call(peer, "line", {Value::of(0)}).count(), 0u);

    // The structs of a result go with the last value that holds them, also
    // when a copy outlives the result; the request's end is not needed.
    std::size_t held = request().liveResources();
    Value kept;
    // Each round makes four structs and keeps the last, (3,6). Assigning to kept releases the
    // struct of the round before, and more releases the other three at the end of the round.
    // Without that, 200 structs would pile up.
    for (int i = 0; i < 50; ++i) {
        Value more = call(peer, "line", {Value::of(4)});
        kept = more.get(Key::of(3));
    }
    // The baseline was taken while peer and line were alive, so the one extra resource is the
    // struct in kept.
    EXPECT_EQ(request().liveResources(), held + 1);
    EXPECT_EQ(request().read(kept, "x").asLong(), 3);
    // Dropping the last holder must free the struct at once, while the request is still running.
    kept = Value();
    EXPECT_EQ(request().liveResources(), held);
}

TEST_F(CallsTest, NestedResult)
{
    Value peer = shapes();
    Value l = call(peer, "makeLabelled", {Value::of("tag")});
    EXPECT_EQ(request().read(l, "label").asString(), "tag");
    // Two elements are followed in one read, from where to its y, without first taking the nested
    // struct out.
    EXPECT_EQ(request().read(l, {Element::property("where"), Element::property("y")}).asLong(), 8);
    Value path = request().read(l, "path");
    ASSERT_EQ(path.count(), 2u);
    Value second = path.get(Key::of(1L));
    EXPECT_EQ(request().read(second, "x").asLong(), 3);
    EXPECT_EQ(request().read(l, "weight").asDouble(), 2.5);
    EXPECT_TRUE(request().read(l, "shown").asBool());

    // What arrived goes back out as it came.
    EXPECT_EQ(call(peer, "show", {l}).asString(),
              "label=tag where=(7,8) path=(1,2)(3,4) weight=2.5 shown=true");
    // Serialised and restored, with the nested structs inside.
    Value back = request().unserialize(request().serialize(l));
    // The round trip itself must be silent, before the restored value is compared through the
    // peer.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(call(peer, "show", {back}).asString(),
              "label=tag where=(7,8) path=(1,2)(3,4) weight=2.5 shown=true");
}

TEST_F(CallsTest, OutAndInoutStructs)
{
    Value peer = shapes();
    Value p = point(request(), 2, 5, "TessarinStruct");
    // Starts as null, which mirror refuses as an in argument. It is accepted here because an out
    // parameter is only written.
    Value doubled;
    Value moved = point(request(), 10, 20, "TessarinStruct");
    // The results are read from this vector, since callMethod stores out and inout values in its
    // elements. The order is in, out, inout.
    std::vector<Value> args{p, doubled, moved};
    request().callMethod(peer, "scale", args);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    ASSERT_EQ(args[1].type(), Type::Object);
    // The out value doubles the first argument, (2,5) to (4,10). The inout value is raised by one
    // in each member, (10,20) to (11,21).
    EXPECT_EQ(request().read(args[1], "x").asLong(), 4);
    EXPECT_EQ(request().read(args[1], "y").asLong(), 10);
    EXPECT_EQ(request().read(args[2], "x").asLong(), 11);
    EXPECT_EQ(request().read(args[2], "y").asLong(), 21);
}

TEST_F(CallsTest, UserExceptionsWithMembers)
{
    Value peer = shapes();
    // The argument selects the exception: 7 raises Refused and 0 raises Empty, which has no
    // members. Both warnings give just the repository id, so Refused's members don't appear in the
    // text.
    request().callMethod(peer, "refuse", std::vector<Value>{Value::of(7)});
    EXPECT_EQ(oneWarning(), std::string("User exception: ") + kRefused);
    request().callMethod(peer, "refuse", std::vector<Value>{Value::of(0)});
    EXPECT_EQ(oneWarning(), std::string("User exception: ") + kEmpty);
}

} // namespace
} // namespace structtest
