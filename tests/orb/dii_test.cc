/*
 * Exercises dynamic invocation against a live Calc server and the interface repository. Argument
 * lists come from the repository's operation definitions, AnyWriter fills the values to send, and
 * request() adds the result and exception types. After invoke the reply is read with AnyReader
 * from the same result and list objects that went into the request. The DynamicCall tests share
 * one server process for the suite, while TypeIdOf starts its own because it stops it.
 */
#include "calc_impl.h"
#include "calc_peers.h"
#include "orb/anystream.h"
#include "orb/dii.h"
#include "orb_fixture.h"
#include "orbtest.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;
using tessarin::orb::createOperationList;
using tessarin::orb::isReceived;
using tessarin::orb::isSent;
using tessarin::test::calcOperation;
using tessarin::test::testOrb;

// A modifier such as IN_COPY_VALUE must leave the mode unchanged, and flags of 0 name no mode, so
// such an item travels in neither direction.
TEST(ParameterModes, ComparedByValueNotByBits)
{
    const struct {
        CORBA::Flags flags;
        bool sent, received;
    } rows[] = {
        {CORBA::ARG_IN, true, false},
        {CORBA::ARG_OUT, false, true},
        {CORBA::ARG_INOUT, true, true},
        {CORBA::ARG_IN | CORBA::IN_COPY_VALUE, true, false},
        {0, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(isSent(row.flags), row.sent);
        EXPECT_EQ(isReceived(row.flags), row.received);
    }
}

// The order matters because arguments are matched by position, and the tests below index into the
// list on that basis: for mix, 0 is a, 1 is b and 2 is c.
TEST(CreateOperationList, OneTypedItemPerParameterInOrder)
{
    CORBA::OperationDef_var op = calcOperation("mix");
    ASSERT_FALSE(CORBA::is_nil(op));
    CORBA::NVList_var list = createOperationList(testOrb(), op);
    ASSERT_EQ(list->count(), 3u);
    const struct {
        const char *name;
        CORBA::Flags flags;
        CORBA::TypeCode_ptr type;
    } expected[] = {
        {"a", CORBA::ARG_IN, CORBA::_tc_long},
        {"b", CORBA::ARG_OUT, CORBA::_tc_string},
        {"c", CORBA::ARG_INOUT, CORBA::_tc_double},
    };
    for (CORBA::ULong i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        CORBA::NamedValue_ptr item = list->item(i);
        EXPECT_STREQ(item->name(), expected[i].name);
        EXPECT_EQ(item->flags(), expected[i].flags);
        CORBA::TypeCode_var type = item->value()->type();
        EXPECT_TRUE(type->equivalent(expected[i].type));
    }

    CORBA::OperationDef_var none = calcOperation("echo");
    CORBA::NVList_var one = createOperationList(testOrb(), none);
    EXPECT_EQ(one->count(), 1u);

    EXPECT_THROW(createOperationList(testOrb(), CORBA::OperationDef::_nil()), CORBA::BAD_PARAM);
}

// A dynamic request as the module makes it: list from the repository,
// result and exception list typed, values through the Any cursor.
class DynamicCall : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<tessarin::test::CalcServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override { target_ = testOrb()->string_to_object(server_->ior().c_str()); }

    // The ORB stores the reply in args and result, so the caller keeps both alive until it has
    // read them. The returned reference belongs to the caller, who holds it in a _var.
    CORBA::Request_ptr request(const char *name, CORBA::NVList_ptr args,
                               CORBA::NamedValue_var &result)
    {
        CORBA::OperationDef_var op = calcOperation(name);
        CORBA::TypeCode_var resultType = op->result();
        testOrb()->create_named_value(result.out());
        // A null value leaves the Any with a type alone, which tells the ORB how to unmarshal the
        // result.
        result->value()->replace(resultType, nullptr);
        CORBA::ExceptionList_var exceptions;
        testOrb()->create_exception_list(exceptions.out());
        CORBA::ExceptionDefSeq_var raised = op->exceptions();
        // A user exception can be decoded in the reply when its TypeCode is on this list; for fail
        // that is Failure.
        for (CORBA::ULong i = 0; i < raised->length(); ++i) {
            CORBA::TypeCode_var tc = raised[i]->type();
            exceptions->add(tc);
        }
        CORBA::Request_var req;
        target_->_create_request(CORBA::Context::_nil(), name, args, result.in(), exceptions.in(),
                                 CORBA::ContextList::_nil(), req.out(), 0);
        return req._retn();
    }

    static std::unique_ptr<tessarin::test::CalcServer> server_;
    CORBA::Object_var target_;
};

std::unique_ptr<tessarin::test::CalcServer> DynamicCall::server_;

TEST_F(DynamicCall, InOutAndInoutArgumentsAndTheResult)
{
    CORBA::OperationDef_var op = calcOperation("mix");
    CORBA::NVList_var args = createOperationList(testOrb(), op);
    for (CORBA::ULong i = 0; i < args->count(); ++i) {
        CORBA::NamedValue_ptr item = args->item(i);
        // Item 1, the out argument b, is skipped. That leaves index 0, the long a, and index 2,
        // the double c, so testing i == 0 is enough to pick the type.
        if (!isSent(item->flags()))
            continue;
        CORBA::TypeCode_var tc = item->value()->type();
        AnyWriter out(*item->value(), tc);
        if (i == 0)
            out.put(CORBA::Long(41));
        else
            out.put(CORBA::Double(1.25));
    }
    CORBA::NamedValue_var result;
    CORBA::Request_var req = request("mix", args, result);
    req->invoke();
    // A user exception would not be thrown by invoke but left in the environment, so this is
    // checked before the values are read.
    ASSERT_EQ(req->env()->exception(), nullptr);

    CORBA::Long r = 0;
    std::string b;
    CORBA::Double c = 0;
    AnyReader resultIn(*result->value());
    ASSERT_TRUE(resultIn.get(r));
    AnyReader bIn(*args->item(1)->value());
    ASSERT_TRUE(bIn.to_string(b, 0));
    AnyReader cIn(*args->item(2)->value());
    ASSERT_TRUE(cIn.get(c));
    // For a = 41 and c = 1.25 the server answers 42, "got 41" and 2.5.
    EXPECT_EQ(r, orbtest::mixResult(41));
    EXPECT_EQ(b, orbtest::mixText(41));
    EXPECT_EQ(c, orbtest::mixInout(1.25));
}

TEST_F(DynamicCall, UserExceptionArrivesWithItsIdAndMembers)
{
    CORBA::OperationDef_var op = calcOperation("fail");
    CORBA::NVList_var args = createOperationList(testOrb(), op);
    {
        CORBA::TypeCode_var tc = args->item(0)->value()->type();
        AnyWriter(*args->item(0)->value(), tc).put(CORBA::Long(7));
    }
    CORBA::NamedValue_var result;
    CORBA::Request_var req = request("fail", args, result);
    req->invoke();
    // The environment owns this exception, so req must outlive the pointer.
    CORBA::Exception *raised = req->env()->exception();
    ASSERT_NE(raised, nullptr);
    // A dynamic call does not deliver the generated Failure class. It wraps the exception in an
    // UnknownUserException whose Any holds the TypeCode and members; the downcast gives null for
    // other exceptions.
    auto *user = CORBA::UnknownUserException::_downcast(raised);
    ASSERT_NE(user, nullptr);
    CORBA::TypeCode_var tc = user->exception().type();
    EXPECT_STREQ(tc->id(), "IDL:OrbTest/Failure:1.0");

    AnyReader in(user->exception());
    CORBA::Long code = 0;
    std::string reason;
    // Members are read in IDL order, code before reason, between the begin and end calls. The &&
    // chain stops at the first read that fails.
    ASSERT_TRUE(in.except_get_begin() && in.get(code) && in.to_string(reason, 0) &&
                in.except_get_end());
    EXPECT_EQ(code, 7);
    EXPECT_EQ(reason, orbtest::failReason());
}

TEST_F(DynamicCall, LargeOctetSequenceBothWays)
{
    // One MiB with a NUL at every third index, so code that took a NUL for the end of the data
    // would fail: index 0 holds 0, index 1 holds 7, index 3 holds 0 again.
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 3 == 0 ? 0 : i * 7);
    CORBA::OperationDef_var op = calcOperation("echo");
    CORBA::NVList_var args = createOperationList(testOrb(), op);
    {
        CORBA::Any &any = *args->item(0)->value();
        CORBA::TypeCode_var tc = any.type();
        AnyWriter out(any, tc);
        // The length goes in first and must equal the number of octets put before seq_put_end.
        out.seq_put_begin(static_cast<CORBA::ULong>(data.size()));
        out.put_octets(data.data(), static_cast<CORBA::ULong>(data.size()));
        out.seq_put_end();
    }
    CORBA::NamedValue_var result;
    CORBA::Request_var req = request("echo", args, result);
    req->invoke();
    AnyReader in(*result->value());
    CORBA::ULong n = 0;
    ASSERT_TRUE(in.seq_get_begin(n));
    ASSERT_EQ(n, data.size());
    std::string back(n, '?');
    ASSERT_TRUE(in.get_octets(&back[0], n));
    EXPECT_TRUE(in.seq_get_end());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of a megabyte.
    EXPECT_TRUE(back == data);
}

TEST_F(DynamicCall, SystemExceptionsAreRaisedByInvoke)
{
    // The adapter always starts the ORB with -ORBdiiThrowsSysExceptions 1.
    CORBA::Object_var closed = testOrb()->string_to_object(
        ("corbaloc::127.0.0.1:" + std::to_string(tessarin::test::freePort()) + "/Calc").c_str());
    // This request needs no repository: the inserted values give the argument types, and the
    // return type is set by hand. Nothing listens on the port, so invoke throws instead of filling
    // the environment.
    CORBA::Request_var req = closed->_request("add");
    req->add_in_arg() <<= CORBA::Long(1);
    req->add_in_arg() <<= CORBA::Long(2);
    req->set_return_type(CORBA::_tc_long);
    EXPECT_THROW(req->invoke(), CORBA::TRANSIENT);
}

TEST(TypeIdOf, ReadsTheIorsIdWithNoCall)
{
    tessarin::test::CalcServer server;
    CORBA::Object_var withId = testOrb()->string_to_object(server.ior().c_str());
    EXPECT_EQ(tessarin::orb::typeIdOf(withId), "IDL:OrbTest/Calc:1.0");
    server.process().stop(); // no request may be needed to read it
    EXPECT_EQ(tessarin::orb::typeIdOf(withId), "IDL:OrbTest/Calc:1.0");

    // A corbaloc URI gives an address and an object key but no type id, and a nil reference has
    // none either.
    CORBA::Object_var corbaloc = testOrb()->string_to_object("corbaloc::127.0.0.1:1/Calc");
    EXPECT_EQ(tessarin::orb::typeIdOf(corbaloc), "");
    EXPECT_EQ(tessarin::orb::typeIdOf(CORBA::Object::_nil()), "");
}

} // namespace
