// With tessarin.Exceptions on, through the driver: a failure is no warning
// but one description handed to the front end, with the fields of its class.
#include <gtest/gtest.h>

#include <string>

#include "extended_world.h"

namespace extendedtest {
namespace {

using tessarin::host::Key;
using tessarin::host::Type;

// World<true> sets tessarin.Exceptions beside the extended types, so calls here go to a host where
// a failure is thrown instead of reported as a warning.
class Exceptions : public ExtendedTest<World<true>> {
protected:
    // The one description the call threw, with no warning.
    Value thrown(Value &object, const std::string &method, std::vector<Value> args)
    {
        request().callMethod(object, method, args);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        std::vector<Value> all = request().takeThrown();
        EXPECT_EQ(all.size(), 1u);
        // EXPECT_EQ does not leave the function, so the vector can still be empty here; null then
        // stands in for the description and front() is not called on an empty vector.
        return all.empty() ? Value::null() : all.front();
    }
    static std::string field(const Value &description, const std::string &key)
    {
        // An absent key gives the bare word missing, which cannot be mistaken for a dumped string
        // because those read string("..."). A row can thus assert that a field is not there, as
        // the row for nope does with name.
        return description.has(Key::of(key)) ? description.get(Key::of(key)).dump() : "missing";
    }
};

TEST_F(Exceptions, EachFailureIsDescribedByItsClassAndFields)
{
    Value object = peer();
    // A row lists just the fields it checks; further fields of the description go unnoticed.
    struct Row {
        const char *operation;
        std::vector<Value> args;
        std::vector<std::pair<std::string, std::string>> fields; // key, dump()
    } rows[] = {
        {"refuse",
         {Value::of(77)},
         {{"class", "string(\"TessarinUserException\")"},
          {"message", "string(\"User exception: IDL:Extended/Refused:1.0\")"},
          {"id", "string(\"IDL:Extended/Refused:1.0\")"}}},
        {"echoWShort3",
         {Value::of("abcd")},
         {{"class", "string(\"TessarinSystemException\")"},
          {"name", "string(\"BAD_PARAM\")"},
          {"completed", "int(1)"}}},
        {"nope",
         {},
         {{"class", "string(\"TessarinException\")"},
          {"message", "string(\"Could not find operation \"nope\"\")"},
          {"name", "missing"}}},
        {"echoLongLong",
         {},
         {{"class", "string(\"TessarinException\")"},
          {"message", "string(\"Wrong parameter count for member function\")"}}},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.operation);
        Value description = thrown(object, row.operation, row.args);
        for (auto &[key, value] : row.fields)
            EXPECT_EQ(field(description, key), value) << key;
    }
}

TEST_F(Exceptions, UserExceptionMembersAreConvertedLikeAStruct)
{
    Value object = peer();
    // 1L << 40 is 1099511627776, too wide for 32 bits, so the code member below shows that the
    // long long came back whole.
    Value description = thrown(object, "refuse", {Value::of(1L << 40)});
    Value members = description.get(Key::of("members"));
    ASSERT_EQ(members.type(), Type::Array);
    EXPECT_EQ(members.get(Key::of("reason")).dump(), "string(\"no\")");
    EXPECT_EQ(members.get(Key::of("code")).dump(), "int(1099511627776)");
    Value detail = members.get(Key::of("detail"));
    EXPECT_EQ(detail.className(), "TessarinStruct");
    // The id is the one makeSample sets in the peer; refuse copies it into the exception's detail.
    EXPECT_EQ(request().read(detail, "id").dump(), "int(1234567890123)");
    // A call that succeeds afterwards throws nothing.
    EXPECT_EQ(call(object, "echoLongLong", {Value::of(3)}).dump(), "int(3)");
    // thrown() has already taken the description of refuse, so anything found here would come from
    // the echoLongLong call.
    EXPECT_TRUE(request().takeThrown().empty());
}

} // namespace
} // namespace extendedtest
