// Loading a description: a malformed one is refused with a reason, never
// half loaded.
#include "ird/model.h"

#include <gtest/gtest.h>

using tessarin::ird::Contents;
using tessarin::ird::LoadError;

namespace {

// Hands out one ORB for the whole process, created by the first caller. The static ORB_var keeps
// the reference, so what the tests get is a borrowed pointer that they must not release.
// Contents::parse takes it as its second argument in each test here.
CORBA::ORB_ptr orb()
{
    // A function-local static runs the lambda once, on the first call, so nothing touches the ORB
    // while the program is still initialising its globals.
    static CORBA::ORB_var instance = [] {
        // ORB_init takes argc by reference and a writable argv, from which it may strip options.
        // That is why these are local variables, with a char array for the name and a closing
        // null, and not literals.
        int argc = 1;
        char name[] = "model-test";
        char *argv[] = {name, nullptr};
        return CORBA::ORB_init(argc, argv);
    }();
    return instance;
}

TEST(Description, AWellFormedOneLoads)
{
    // The header gives the format version 1 and the number of records, 3. Fields are separated by
    // tabs: index, kind, index of the container or -1, name, id, version, then whatever the kind
    // needs. The primitive leaves name, id and version empty. In "x:1,y:1" both members name
    // record 1, the long.
    auto contents = Contents::parse("tessarin-ird 1 3\n"
                                    "0\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"
                                    "1\tprimitive\t-1\t\t\t\tlong\n"
                                    "2\tstruct\t0\tS\tIDL:M/S:1.0\t1.0\tx:1,y:1\n",
                                    orb(), 1);
    const auto *s = contents->byId("IDL:M/S:1.0");
    // An assertion and not an expectation, because the lines below dereference the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->absoluteName, "::M::S");
    EXPECT_EQ(s->members.size(), 2u);
    // Searching from kNone starts at the top level, and the lower-case spelling must still find
    // ::M::S, since IDL names match regardless of case.
    EXPECT_EQ(contents->lookup(tessarin::ird::kNone, "m::s"), s->index);
    EXPECT_EQ(s->typecode->member_count(), 2u);
}

TEST(Description, RecursionThroughASequenceLoads)
{
    // Record 0 is struct N, whose member kids has type 1. Record 1 is a sequence whose last field
    // names element 0, which is N again. The sequence in between makes this legal, as its element
    // count may be zero.
    auto contents = Contents::parse("tessarin-ird 1 2\n"
                                    "0\tstruct\t-1\tN\tIDL:N:1.0\t1.0\tkids:1\n"
                                    "1\tsequence\t-1\t\t\t\t0\t0\n",
                                    orb(), 1);
    // A borrowed pointer into contents, which must outlive it. The two calls below return
    // references of their own, so they go into _var holders.
    CORBA::TypeCode_ptr node = contents->at(0).typecode;
    CORBA::TypeCode_var kids = node->member_type(0);
    CORBA::TypeCode_var again = kids->content_type();
    // Compared by structure and not by address, since the inner end of a recursion need not be the
    // same TypeCode object.
    EXPECT_TRUE(again->equivalent(node));
}

// struct P { struct N { sequence<N> kids; sequence<P> outer; } x; }:
// N closes a recursion of its own while the one through P is still open.
const char *const kNestedRecursions = "tessarin-ird 1 4\n"
                                      "0\tstruct\t-1\tP\tIDL:P:1.0\t1.0\tx:1\n"
                                      "1\tstruct\t-1\tN\tIDL:N:1.0\t1.0\tkids:2,outer:3\n"
                                      "2\tsequence\t-1\t\t\t\t0\t1\n"
                                      "3\tsequence\t-1\t\t\t\t0\t0\n";

TEST(Description, RecursionInsideAnotherRecursionLoads)
{
    // Following the indexes: P is 0 and holds N (1) directly; kids is 2 and leads back to 1; outer
    // is 3 and leads back to 0. Both ways back must resolve, also when the walk starts at N.
    auto contents = Contents::parse(kNestedRecursions, orb(), 1);
    CORBA::TypeCode_ptr p = contents->at(0).typecode;
    CORBA::TypeCode_ptr n = contents->at(1).typecode;
    CORBA::TypeCode_var x = p->member_type(0);
    EXPECT_TRUE(x->equivalent(n));
    CORBA::TypeCode_var kids = n->member_type(0);
    CORBA::TypeCode_var outer = n->member_type(1);
    CORBA::TypeCode_var kid = kids->content_type();
    CORBA::TypeCode_var back = outer->content_type();
    EXPECT_TRUE(kid->equivalent(n));
    EXPECT_TRUE(back->equivalent(p));
}

// Each row must end in LoadError. Any other exception fails the row just as a successful load
// does.
TEST(Description, MalformedOnesAreRefused)
{
    struct Row {
        const char *what;
        const char *text;
    };
    // Some rows differ only slightly. In "dangling type" index 7 lies beyond the announced single
    // record, while in "definition named but missing" index 1 is within the announced two but has
    // no record. "struct holding itself" names itself without a sequence in between, which would
    // need infinite size. The last row announces four billion records and supplies one.
    const Row rows[] = {
        {"empty", ""},
        {"foreign header", "something else 1 2\n"},
        {"other version", "tessarin-ird 2 1\n0\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"},
        {"index out of range", "tessarin-ird 1 1\n5\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"},
        {"negative index", "tessarin-ird 1 1\n-1\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"},
        {"unknown kind", "tessarin-ird 1 1\n0\tgadget\t-1\tM\tIDL:M:1.0\t1.0\n"},
        {"missing field", "tessarin-ird 1 1\n0\talias\t-1\tA\tIDL:A:1.0\t1.0\n"},
        {"bad number", "tessarin-ird 1 1\n0\talias\t-1\tA\tIDL:A:1.0\t1.0\tx1\n"},
        {"dangling type", "tessarin-ird 1 1\n0\talias\t-1\tA\tIDL:A:1.0\t1.0\t7\n"},
        {"definition named but missing", "tessarin-ird 1 2\n0\talias\t-1\tA\tIDL:A:1.0\t1.0\t1\n"},
        {"given twice",
         "tessarin-ird 1 1\n0\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n0\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"},
        {"containers in a cycle",
         "tessarin-ird 1 2\n0\tmodule\t1\tA\tIDL:A:1.0\t1.0\n1\tmodule\t0\tB\tIDL:B:1.0\t1.0\n"},
        {"alias of itself", "tessarin-ird 1 1\n0\talias\t-1\tA\tIDL:A:1.0\t1.0\t0\n"},
        {"struct holding itself", "tessarin-ird 1 1\n0\tstruct\t-1\tS\tIDL:S:1.0\t1.0\tme:0\n"},
        // Refused once N has closed its own recursion, with P's still open.
        {"struct holding itself inside nested recursions",
         "tessarin-ird 1 4\n0\tstruct\t-1\tP\tIDL:P:1.0\t1.0\tx:1,me:0\n"
         "1\tstruct\t-1\tN\tIDL:N:1.0\t1.0\tkids:2,outer:3\n"
         "2\tsequence\t-1\t\t\t\t0\t1\n3\tsequence\t-1\t\t\t\t0\t0\n"},
        {"member of no type inside nested recursions",
         "tessarin-ird 1 5\n0\tstruct\t-1\tP\tIDL:P:1.0\t1.0\tx:1,none:4\n"
         "1\tstruct\t-1\tN\tIDL:N:1.0\t1.0\tkids:2,outer:3\n"
         "2\tsequence\t-1\t\t\t\t0\t1\n3\tsequence\t-1\t\t\t\t0\t0\n"
         "4\tprimitive\t-1\t\t\t\tvoid\n"},
        {"unknown primitive", "tessarin-ird 1 1\n0\tprimitive\t-1\t\t\t\tquad\n"},
        {"negative count", "tessarin-ird 1 -1\n"},
        {"count beyond the text", "tessarin-ird 1 4000000000\n0\tmodule\t-1\tM\tIDL:M:1.0\t1.0\n"},
    };
    for (const Row &row : rows) {
        // The label is the only hint at which row failed, as the check itself is the same for all
        // of them.
        SCOPED_TRACE(row.what);
        EXPECT_THROW(Contents::parse(row.text, orb(), 1), LoadError);
    }
}

} // namespace
