/*
 * Checks the cursors that read and write a CORBA::Any member by member, by setting them against
 * the IDL stubs. Values inserted by the stubs are read with AnyReader, and values written with
 * AnyWriter are extracted by the stubs, so an error common to both cursors cannot hide. Calls
 * follow the layout of the type: a begin, the members in order, then the matching end. The later
 * tests turn to refusals: false for a value of another kind, MARSHAL for data that breaks its
 * promise, and BAD_PARAM or BAD_INV_ORDER for misuse of the writer.
 */
#include "orb/anystream.h"
#include "orb/dii.h"
#include "orb/servant.h"
#include "orb_fixture.h"
#include "orbtest.hh"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;
using tessarin::test::testOrb;

// Marshalling needs the ORB up, whichever test runs first.
class OrbEnvironment : public ::testing::Environment {
    // googletest calls this before the first test, so a filtered run of a single test finds the
    // ORB started too.
    void SetUp() override { testOrb(); }
};
// Registration happens while the statics are initialised, before main. googletest takes over the
// object, so nothing here deletes it; the variable exists to make the call possible at namespace
// scope.
const auto *const kOrb = ::testing::AddGlobalTestEnvironment(new OrbEnvironment);

// A reference with a full IOR (type id and all), made with no servant.
CORBA::Object_ptr calcReference()
{
    PortableServer::POA_var poa = tessarin::orb::rootPoa(testOrb());
    // The caller owns the new reference. sampleScalars() assigns it to the struct member, which
    // takes it over and releases it.
    return poa->create_reference("IDL:OrbTest/Calc:1.0");
}

// Values at the edges of their ranges, where a wrong width or sign would show. Both scalar tests
// use them, one for reading and one for writing.
OrbTest::Scalars sampleScalars()
{
    OrbTest::Scalars v;
    v.s = -32768;
    v.us = 65535;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum has no
    // direct int literal.
    v.l = -2147483647 - 1;
    v.ul = 4294967295u;
    // Not exact in binary; the tests compare it with plain equality, so the very same bits must
    // come back.
    v.f = 0.1f;
    v.d = -1.0e300;
    v.b = true;
    v.c = static_cast<CORBA::Char>(255);
    v.o = 255;
    v.e = OrbTest::blue;
    // Eight characters, exactly the bound of 8 that the tests pass, so the limit itself must be
    // accepted. The member takes over the copy made by string_dup.
    v.bounded = CORBA::string_dup("12345678");
    v.ref = calcReference();
    return v;
}

TEST(AnyReader, ReadsEveryScalarKindOfAStubBuiltStruct)
{
    const OrbTest::Scalars expected = sampleScalars();
    CORBA::Any any;
    any <<= expected;

    AnyReader in(any);
    ASSERT_TRUE(in.struct_get_begin());
    CORBA::Short s;
    CORBA::UShort us;
    CORBA::Long l;
    CORBA::ULong ul, e;
    CORBA::Float f;
    CORBA::Double d;
    CORBA::Boolean b;
    CORBA::Char c;
    CORBA::Octet o;
    std::string text;
    CORBA::Object_var ref;
    // The members are read in the order of the struct. The chain stops at the first refusal and
    // the assertion then leaves the test, so no variable is compared without having been set.
    ASSERT_TRUE(in.get(s) && in.get(us) && in.get(l) && in.get(ul) && in.get(f) && in.get(d));
    ASSERT_TRUE(in.to_boolean(b) && in.to_char(c) && in.to_octet(o) && in.enum_get(e));
    ASSERT_TRUE(in.to_string(text, 8));
    ASSERT_TRUE(in.to_object(ref));
    EXPECT_TRUE(in.struct_get_end());
    // Nothing left over and no level open: the reads covered the value exactly.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(in.depth(), 0u);

    EXPECT_EQ(s, expected.s);
    EXPECT_EQ(us, expected.us);
    EXPECT_EQ(l, expected.l);
    EXPECT_EQ(ul, expected.ul);
    EXPECT_EQ(f, expected.f);
    EXPECT_EQ(d, expected.d);
    EXPECT_TRUE(b);
    EXPECT_EQ(c, expected.c);
    EXPECT_EQ(o, expected.o);
    EXPECT_EQ(e, static_cast<CORBA::ULong>(OrbTest::blue));
    EXPECT_EQ(text, "12345678");
    // Unmarshalling makes a new reference, so the two are compared as CORBA objects and not as
    // pointers.
    EXPECT_TRUE(ref->_is_equivalent(expected.ref));
    EXPECT_EQ(tessarin::orb::typeIdOf(ref), "IDL:OrbTest/Calc:1.0");
}

TEST(AnyWriter, WritesEveryScalarKindThatStubsExtract)
{
    const OrbTest::Scalars v = sampleScalars();
    CORBA::Any any;
    {
        // The writer lives in a block of its own, so the Any is looked at after the writer is
        // gone.
        AnyWriter out(any, OrbTest::_tc_Scalars);
        out.struct_put_begin();
        out.put(v.s);
        out.put(v.us);
        out.put(v.l);
        out.put(v.ul);
        out.put(v.f);
        out.put(v.d);
        out.from_boolean(v.b);
        out.from_char(v.c);
        out.from_octet(v.o);
        out.enum_put(static_cast<CORBA::ULong>(v.e));
        out.from_string(v.bounded, 8);
        out.from_object(v.ref, "Calc");
        out.struct_put_end();
        EXPECT_EQ(out.depth(), 0u);
    }
    const OrbTest::Scalars *got = nullptr;
    // Extraction succeeds when the type in the Any matches the stub's and the data decodes. The
    // pointer belongs to the Any and must not be deleted.
    ASSERT_TRUE(any >>= got);
    EXPECT_EQ(got->s, v.s);
    EXPECT_EQ(got->us, v.us);
    EXPECT_EQ(got->l, v.l);
    EXPECT_EQ(got->ul, v.ul);
    EXPECT_EQ(got->f, v.f);
    EXPECT_EQ(got->d, v.d);
    EXPECT_EQ(got->b, v.b);
    EXPECT_EQ(got->c, v.c);
    EXPECT_EQ(got->o, v.o);
    EXPECT_EQ(got->e, v.e);
    EXPECT_STREQ(got->bounded, "12345678");
    EXPECT_TRUE(got->ref->_is_equivalent(v.ref));
}

// One top-level Any per kind, read back through the cursor.
struct TopLevelRow {
    const char *name;
    // Fills an empty Any through the stub operators.
    std::function<void(CORBA::Any &)> build;
    // True when the calls were accepted and the value is the one build put in.
    std::function<bool(AnyReader &)> readMatches;
};

TEST(AnyReader, ReadsTopLevelValuesOfEachKind)
{
    // Boolean, char and octet go in through the Any::from_ wrappers, since C++ cannot tell these
    // types apart reliably in an overloaded operator.
    const TopLevelRow rows[] = {
        {"short", [](CORBA::Any &a) { a <<= CORBA::Short(-7); },
         [](AnyReader &r) {
             CORBA::Short v;
             return r.get(v) && v == -7;
         }},
        {"long", [](CORBA::Any &a) { a <<= CORBA::Long(123456); },
         [](AnyReader &r) {
             CORBA::Long v;
             return r.get(v) && v == 123456;
         }},
        {"ushort", [](CORBA::Any &a) { a <<= CORBA::UShort(65535); },
         [](AnyReader &r) {
             CORBA::UShort v;
             return r.get(v) && v == 65535;
         }},
        {"ulong", [](CORBA::Any &a) { a <<= CORBA::ULong(4294967295u); },
         [](AnyReader &r) {
             CORBA::ULong v;
             return r.get(v) && v == 4294967295u;
         }},
        {"float", [](CORBA::Any &a) { a <<= CORBA::Float(0.5f); },
         [](AnyReader &r) {
             CORBA::Float v;
             return r.get(v) && v == 0.5f;
         }},
        {"double", [](CORBA::Any &a) { a <<= CORBA::Double(2.25); },
         [](AnyReader &r) {
             CORBA::Double v;
             return r.get(v) && v == 2.25;
         }},
        {"boolean", [](CORBA::Any &a) { a <<= CORBA::Any::from_boolean(true); },
         [](AnyReader &r) {
             CORBA::Boolean v;
             return r.to_boolean(v) && v;
         }},
        {"char", [](CORBA::Any &a) { a <<= CORBA::Any::from_char('A'); },
         [](AnyReader &r) {
             CORBA::Char v;
             return r.to_char(v) && v == 'A';
         }},
        {"octet", [](CORBA::Any &a) { a <<= CORBA::Any::from_octet(200); },
         [](AnyReader &r) {
             CORBA::Octet v;
             return r.to_octet(v) && v == 200;
         }},
        {"unbounded string", [](CORBA::Any &a) { a <<= "hello"; },
         [](AnyReader &r) {
             std::string v;
             return r.to_string(v, 0) && v == "hello";
         }},
        {"enum", [](CORBA::Any &a) { a <<= OrbTest::green; },
         [](AnyReader &r) {
             // An enum travels as its ordinal; green is the second enumerator, hence 1.
             CORBA::ULong v;
             return r.enum_get(v) && v == 1;
         }},
        {"alias of a sequence",
         [](CORBA::Any &a) {
             // The constructor argument is the maximum, not the length, so the length has to be
             // set before the element is assigned.
             OrbTest::Longs s(1);
             s.length(1);
             s[0] = 9;
             a <<= s;
         },
         [](AnyReader &r) {
             // The type in the Any is the typedef name, and the reader must see through it to the
             // sequence.
             CORBA::ULong n;
             CORBA::Long v;
             return r.seq_get_begin(n) && n == 1 && r.get(v) && v == 9 && r.seq_get_end();
         }},
        {"nil object", [](CORBA::Any &a) { a <<= CORBA::Object::_nil(); },
         [](AnyReader &r) {
             CORBA::Object_ptr v = CORBA::Object::_nil();
             return r.to_object(v) && CORBA::is_nil(v);
         }},
    };
    for (const TopLevelRow &row : rows) {
        SCOPED_TRACE(row.name);
        CORBA::Any any;
        row.build(any);
        AnyReader in(any);
        EXPECT_TRUE(row.readMatches(in));
        EXPECT_EQ(in.remaining(), 0u);
    }
}

TEST(AnyReader, AnswersFalseForAnEmptyAnyOrAnotherKind)
{
    CORBA::Any none;
    CORBA::Any typedOnly;
    // Gives the Any the type long but no value. get(l) must refuse it although the kind fits,
    // because there is nothing to read.
    typedOnly.replace(CORBA::_tc_long, nullptr);
    CORBA::Any text;
    text <<= "12";
    for (const CORBA::Any *any : {&none, &typedOnly, &text}) {
        AnyReader in(*any);
        CORBA::Long l;
        CORBA::ULong n;
        CORBA::Object_ptr obj = CORBA::Object::_nil();
        EXPECT_FALSE(in.get(l));
        EXPECT_FALSE(in.seq_get_begin(n));
        EXPECT_FALSE(in.struct_get_begin());
        EXPECT_FALSE(in.except_get_begin());
        EXPECT_FALSE(in.to_object(obj));
        // No sequence was opened, since the begin above was refused, so there is none to close.
        EXPECT_FALSE(in.seq_get_end());
        EXPECT_EQ(in.depth(), 0u);
    }
    // Nothing was consumed by the refusals.
    AnyReader in(text);
    std::string s;
    EXPECT_TRUE(in.to_string(s, 0));
    EXPECT_EQ(s, "12");
}

// A jagged grid with rows of 2, 0 and 1 elements and one empty label, so that empty values stand
// between full ones.
OrbTest::PointGrid sampleGrid()
{
    OrbTest::PointGrid grid;
    grid.length(3);
    grid[0].length(2);
    grid[0][0].x = 1;
    grid[0][0].label = CORBA::string_dup("a");
    grid[0][1].x = -2;
    grid[0][1].label = CORBA::string_dup("");
    // grid[1] stays empty
    grid[2].length(1);
    grid[2][0].x = 3;
    grid[2][0].label = CORBA::string_dup("third");
    return grid;
}

// Reader and writer move in step: every value read from the stub's Any goes straight into the
// second one. Each begin has its end at the same level, and the stubs then judge the copy.
TEST(AnyCursor, NestedSequencesOfStructsInBothDirections)
{
    const OrbTest::PointGrid grid = sampleGrid();
    CORBA::Any fromStubs;
    fromStubs <<= grid;

    // Read what the stubs wrote, and write the same value again.
    CORBA::Any rewritten;
    AnyReader in(fromStubs);
    AnyWriter out(rewritten, OrbTest::_tc_PointGrid);
    CORBA::ULong rows;
    ASSERT_TRUE(in.seq_get_begin(rows));
    // The counts are asserted before they are used as loop limits; a wrong one would index outside
    // the grid.
    ASSERT_EQ(rows, 3u);
    out.seq_put_begin(rows);
    for (CORBA::ULong i = 0; i < rows; ++i) {
        CORBA::ULong cols;
        ASSERT_TRUE(in.seq_get_begin(cols));
        ASSERT_EQ(cols, grid[i].length());
        out.seq_put_begin(cols);
        for (CORBA::ULong j = 0; j < cols; ++j) {
            CORBA::Long x;
            std::string label;
            ASSERT_TRUE(in.struct_get_begin() && in.get(x) && in.to_string(label, 0) &&
                        in.struct_get_end());
            EXPECT_EQ(x, grid[i][j].x);
            EXPECT_EQ(label, grid[i][j].label.in());
            out.struct_put_begin();
            out.put(x);
            out.from_string(label.c_str(), 0);
            out.struct_put_end();
        }
        ASSERT_TRUE(in.seq_get_end());
        out.seq_put_end();
    }
    ASSERT_TRUE(in.seq_get_end());
    out.seq_put_end();

    const OrbTest::PointGrid *back = nullptr;
    ASSERT_TRUE(rewritten >>= back);
    ASSERT_EQ(back->length(), 3u);
    // The empty row kept its place; had it been lost, the third row would have moved up to this
    // index.
    EXPECT_EQ((*back)[1].length(), 0u);
    EXPECT_EQ((*back)[2][0].x, 3);
    EXPECT_STREQ((*back)[2][0].label, "third");
    EXPECT_STREQ((*back)[0][1].label, "");
}

TEST(AnyCursor, OctetSequencesKeepEmbeddedNuls)
{
    // The length is given because a constructor from a plain literal would stop at the first NUL
    // and keep only "a".
    const std::string bytes("a\0b\0\0c\xff", 7);
    for (bool bulk : {true, false}) {
        SCOPED_TRACE(bulk ? "bulk" : "one by one");
        CORBA::Any any;
        {
            AnyWriter out(any, OrbTest::_tc_Bytes);
            // The element count goes first and has to match the number of octets that follow,
            // whether they are written in bulk or singly.
            out.seq_put_begin(static_cast<CORBA::ULong>(bytes.size()));
            if (bulk)
                out.put_octets(bytes.data(), static_cast<CORBA::ULong>(bytes.size()));
            else
                for (char c : bytes)
                    out.from_octet(static_cast<CORBA::Octet>(c));
            out.seq_put_end();
        }
        const OrbTest::Bytes *stub = nullptr;
        ASSERT_TRUE(any >>= stub);
        ASSERT_EQ(stub->length(), bytes.size());
        // Built from buffer and length, as a C string would end at the first NUL.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(stub->get_buffer()), stub->length()),
                  bytes);

        AnyReader in(any);
        CORBA::ULong n;
        ASSERT_TRUE(in.seq_get_begin(n));
        // The filler does not occur in the data, so a position the reader leaves out would show in
        // the comparison.
        std::string got(n, '?');
        if (bulk) {
            ASSERT_TRUE(in.get_octets(&got[0], n));
        } else {
            for (CORBA::ULong i = 0; i < n; ++i) {
                CORBA::Octet o;
                ASSERT_TRUE(in.to_octet(o));
                got[i] = static_cast<char>(o);
            }
        }
        EXPECT_TRUE(in.seq_get_end());
        EXPECT_EQ(got, bytes);
    }

    CORBA::Any empty;
    empty <<= OrbTest::Bytes();
    AnyReader in(empty);
    // Starts at 99 so that the 0 below can only come from the reader.
    CORBA::ULong n = 99;
    ASSERT_TRUE(in.seq_get_begin(n));
    EXPECT_EQ(n, 0u);
    // A null buffer is accepted when the count is 0.
    EXPECT_TRUE(in.get_octets(nullptr, 0));
    EXPECT_TRUE(in.seq_get_end());
}

TEST(AnyCursor, BulkLongsMatchTheStubs)
{
    OrbTest::Longs longs;
    longs.length(1000);
    // The unsigned product wraps modulo 2^32 and gives values that use all four bytes and both
    // signs: element 1 is 2654435761 - 4294967296 = -1640531535. A swapped or shifted byte would
    // not go unnoticed.
    for (CORBA::ULong i = 0; i < longs.length(); ++i)
        longs[i] = static_cast<CORBA::Long>(i * 2654435761u);
    CORBA::Any fromStubs;
    fromStubs <<= longs;
    AnyReader in(fromStubs);
    CORBA::ULong n = 0;
    ASSERT_TRUE(in.seq_get_begin(n));
    ASSERT_EQ(n, longs.length());
    std::vector<CORBA::Long> got(n);
    ASSERT_TRUE(in.get_longs(got.data(), n));
    EXPECT_TRUE(in.seq_get_end());
    EXPECT_EQ(std::vector<CORBA::Long>(longs.get_buffer(), longs.get_buffer() + n), got);

    CORBA::Any written;
    {
        AnyWriter out(written, OrbTest::_tc_Longs);
        out.seq_put_begin(n);
        out.put_longs(got.data(), n);
        out.seq_put_end();
    }
    const OrbTest::Longs *back = nullptr;
    ASSERT_TRUE(written >>= back);
    ASSERT_EQ(back->length(), n);
    // The last element stands for the rest: a block cut short or shifted would go wrong here.
    EXPECT_EQ((*back)[999], longs[999]);
}

TEST(AnyCursor, ExceptionValuesHoldTheirMembersOnly)
{
    CORBA::Any fromStubs;
    fromStubs <<= OrbTest::Failure(7, "why");
    AnyReader in(fromStubs);
    CORBA::Long code;
    std::string reason;
    // The first read after the begin already gives the code member; the repository id is not
    // handed out as a value.
    ASSERT_TRUE(in.except_get_begin());
    ASSERT_TRUE(in.get(code) && in.to_string(reason, 0));
    EXPECT_TRUE(in.except_get_end());
    EXPECT_EQ(code, 7);
    EXPECT_EQ(reason, "why");
    // The exception is closed by now, so there is no struct level to end and the call is refused.
    EXPECT_FALSE(in.struct_get_end());

    CORBA::Any written;
    {
        AnyWriter out(written, OrbTest::_tc_Failure);
        out.except_put_begin("IDL:OrbTest/Failure:1.0");
        out.put(CORBA::Long(-1));
        out.from_string("bad", 0);
        out.except_put_end();
    }
    const OrbTest::Failure *failure = nullptr;
    ASSERT_TRUE(written >>= failure);
    EXPECT_EQ(failure->code, -1);
    EXPECT_STREQ(failure->reason, "bad");
}

TEST(AnyReader, StringDataWithANulInsideIsMarshal)
{
    CORBA::Any any;
    {
        AnyWriter out(any, OrbTest::_tc_Point);
        // Inside the open struct the writer takes a count and single octets in place of the string
        // member. That makes it possible to forge an encoding that from_string would not produce:
        // a length of 4 including the terminator, then the four bytes.
        out.struct_put_begin();
        out.put(CORBA::Long(1));
        out.put(CORBA::ULong(4)); // "a\0b" and its terminator, written by hand
        for (char c : {'a', '\0', 'b', '\0'})
            out.from_octet(static_cast<CORBA::Octet>(c));
        out.struct_put_end();
    }
    AnyReader in(any);
    CORBA::Long x;
    std::string label = "unchanged";
    ASSERT_TRUE(in.struct_get_begin() && in.get(x));
    // Cut at the NUL, the text would lose its end unseen.
    EXPECT_THROW(in.to_string(label, 0), CORBA::MARSHAL);
    // The target is untouched when the read throws, so a caller does not end up with half a
    // string.
    EXPECT_EQ(label, "unchanged");
}

TEST(AnyReader, SkipsAValueItDoesNotConvert)
{
    OrbTest::Tagged tagged;
    // The payload is itself an Any with nested sequences, strings and structs, which gives skip()
    // a type and a value of varying length to step over.
    tagged.payload <<= sampleGrid();
    tagged.after = 42;
    CORBA::Any any;
    any <<= tagged;

    AnyReader in(any);
    CORBA::Long after = 0;
    ASSERT_TRUE(in.struct_get_begin());
    // skip() has to land exactly at the end of the payload, or the next get would read 42 from the
    // wrong bytes.
    ASSERT_TRUE(in.skip(CORBA::_tc_any));
    ASSERT_TRUE(in.get(after));
    EXPECT_TRUE(in.struct_get_end());
    EXPECT_EQ(after, 42);
    EXPECT_EQ(in.remaining(), 0u);
}

// Data that does not hold what its TypeCode says: the cursor must stop with
// MARSHAL, never read outside the buffer or allocate for a lying count.
struct BadDataRow {
    const char *name;
    // The type the Any claims to hold. The rows use constants of the stubs, so nothing is released
    // here.
    CORBA::TypeCode_ptr tc;
    // May leave a struct or sequence open on purpose, so that the data ends too early.
    std::function<void(AnyWriter &)> write;
    // Must end in MARSHAL. A failed ASSERT inside it returns early, and EXPECT_THROW then reports
    // the missing exception as well.
    std::function<void(AnyReader &)> read;
};

TEST(AnyReader, TruncatedOrLyingDataThrowsMarshal)
{
    const BadDataRow rows[] = {
        {"count far beyond the data", OrbTest::_tc_Longs,
         [](AnyWriter &w) {
             // At four bytes each this count asks for about 16 GB, and in 32 bits the size would
             // wrap to 0xFFFFFFC0. The begin itself must refuse it, as only one long follows.
             w.seq_put_begin(0xFFFFFFF0u);
             w.put(CORBA::Long(1));
         },
         [](AnyReader &r) {
             CORBA::ULong n;
             r.seq_get_begin(n);
         }},
        {"count within the bytes but elements missing", OrbTest::_tc_Longs,
         [](AnyWriter &w) {
             // Two longs make 8 bytes, so a count of 3 passes a check against the bytes left. The
             // begin is expected to succeed and the third get to throw.
             w.seq_put_begin(3);
             w.put(CORBA::Long(1));
             w.put(CORBA::Long(2));
         },
         [](AnyReader &r) {
             CORBA::ULong n;
             ASSERT_TRUE(r.seq_get_begin(n));
             CORBA::Long v;
             for (CORBA::ULong i = 0; i < n; ++i)
                 r.get(v);
         }},
        {"octet count beyond the data", OrbTest::_tc_Bytes,
         [](AnyWriter &w) {
             // Octets take one byte each, so 100 against 10 bytes is already refused at the begin.
             w.seq_put_begin(100);
             w.put_octets("0123456789", 10);
         },
         [](AnyReader &r) {
             CORBA::ULong n;
             r.seq_get_begin(n);
         }},
        {"bulk read beyond the data", OrbTest::_tc_Bytes,
         [](AnyWriter &w) {
             w.seq_put_begin(4);
             w.put_octets("0123", 4);
         },
         [](AnyReader &r) {
             CORBA::ULong n;
             ASSERT_TRUE(r.seq_get_begin(n));
             // The buffer has room for the 8 octets asked for, so the failure is about the 4 in
             // the data and not about the target.
             char buf[8];
             r.get_octets(buf, 8);
         }},
        {"bulk longs beyond the data", OrbTest::_tc_Longs,
         [](AnyWriter &w) {
             w.seq_put_begin(3);
             w.put(CORBA::Long(1));
             w.put(CORBA::Long(2));
         },
         [](AnyReader &r) {
             CORBA::ULong n;
             ASSERT_TRUE(r.seq_get_begin(n));
             // Three longs need 12 bytes and the data has 8; the bulk read must check the whole
             // block before it copies.
             CORBA::Long buf[3];
             r.get_longs(buf, n);
         }},
        {"string length beyond the data", OrbTest::_tc_Point,
         [](AnyWriter &w) {
             w.struct_put_begin();
             w.put(CORBA::Long(1));
             // Stands where the length of the label belongs and promises 2147483647 bytes, of
             // which none follow.
             w.put(CORBA::ULong(0x7FFFFFFF));
         },
         [](AnyReader &r) {
             CORBA::Long x;
             std::string s;
             ASSERT_TRUE(r.struct_get_begin() && r.get(x));
             r.to_string(s, 0);
         }},
        {"string longer than its bound", OrbTest::_tc_Point,
         [](AnyWriter &w) {
             w.struct_put_begin();
             w.put(CORBA::Long(1));
             // Written with bound 0, which means no bound, so the data is well formed. The
             // reader's bound of 4 is what makes these 17 characters an error.
             w.from_string("too long for four", 0);
             w.struct_put_end();
         },
         [](AnyReader &r) {
             CORBA::Long x;
             std::string s;
             ASSERT_TRUE(r.struct_get_begin() && r.get(x));
             r.to_string(s, 4);
         }},
        {"object reference of garbage", OrbTest::_tc_Tagged,
         [](AnyWriter &w) {
             w.struct_put_begin();
             // An encoded object reference starts with the length of its type id, so this number
             // reads as an id far longer than the data.
             w.put(CORBA::ULong(0x7FFFFFFF));
         },
         [](AnyReader &r) {
             ASSERT_TRUE(r.struct_get_begin());
             CORBA::Object_var obj;
             r.to_object(obj);
         }},
        {"reading past the last member", OrbTest::_tc_Point,
         [](AnyWriter &w) {
             w.struct_put_begin();
             w.put(CORBA::Long(1));
         },
         [](AnyReader &r) {
             CORBA::Long x;
             ASSERT_TRUE(r.struct_get_begin() && r.get(x));
             // The single long is used up, so a second read finds no bytes left.
             r.get(x);
         }},
    };
    for (const BadDataRow &row : rows) {
        SCOPED_TRACE(row.name);
        CORBA::Any any;
        {
            AnyWriter out(any, row.tc);
            row.write(out);
        }
        AnyReader in(any);
        EXPECT_THROW(row.read(in), CORBA::MARSHAL);
    }
}

TEST(AnyWriter, RefusesWhatTheTypeCodeCannotHold)
{
    CORBA::Any any;
    {
        AnyWriter out(any, OrbTest::_tc_Scalars);
        // The struct has not been begun, so a bare long does not fit the TypeCode. The two calls
        // after it fail for another reason: they need an open level and there is none.
        EXPECT_THROW(out.put(CORBA::Long(1)), CORBA::BAD_PARAM); // not a struct
        EXPECT_THROW(out.struct_put_end(), CORBA::BAD_INV_ORDER);
        EXPECT_THROW(out.put_octets("x", 1), CORBA::BAD_INV_ORDER);
    }
    CORBA::TypeCode_var bounded = testOrb()->create_string_tc(3);
    {
        AnyWriter out(any, bounded);
        // Four characters against a bound of 3. The bound is given with the call and agrees with
        // the one in the TypeCode.
        EXPECT_THROW(out.from_string("four", 3), CORBA::BAD_PARAM);
        EXPECT_THROW(out.from_string(nullptr, 0), CORBA::BAD_PARAM);
        // A refused value writes nothing, so a good one still goes in, once.
        out.from_string("abc", 3);
        // A top-level TypeCode describes one value, so a second one is out of order even though it
        // would fit.
        EXPECT_THROW(out.from_string("abc", 3), CORBA::BAD_INV_ORDER);
    }
    const char *text = nullptr;
    // The extraction names the bound as well, because a bounded string is a type of its own. The
    // text stays the property of the Any.
    ASSERT_TRUE(any >>= CORBA::Any::to_string(text, 3));
    EXPECT_STREQ(text, "abc");
    EXPECT_THROW(AnyWriter(any, CORBA::TypeCode::_nil()), CORBA::BAD_PARAM);
}

TEST(AnyWriter, MayUseTheAnysOwnTypeCode)
{
    CORBA::Any any;
    any <<= CORBA::Long(5);
    {
        // type() returns a reference of its own, held by the _var. The TypeCode therefore stays
        // valid while the writer replaces the contents of the Any it came from.
        CORBA::TypeCode_var own = any.type();
        AnyWriter out(any, own);
        out.put(CORBA::Long(6));
    }
    CORBA::Long v = 0;
    ASSERT_TRUE(any >>= v);
    // The new value took the place of the 5 and was not added behind it.
    EXPECT_EQ(v, 6);
}

} // namespace
