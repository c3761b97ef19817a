// A dynamic servant answered on its owner thread through the hand-off, with
// a static-stub client in another process.
#include "calc_impl.h"
#include "calc_peers.h"
#include "orb/anystream.h"
#include "orb/dii.h"
#include "orb/handoff.h"
#include "orb/servant.h"
#include "orb_fixture.h"
#include "orbtest.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;
using tessarin::orb::HandOff;
using tessarin::test::testOrb;

const char kCalcId[] = "IDL:OrbTest/Calc:1.0";

// Arguments from the repository's description, values through the cursor,
// as the module's servant does it.
class DynamicCalc : public PortableServer::DynamicImplementation {
public:
    DynamicCalc(std::shared_ptr<HandOff> queue, HandOff::Channel channel)
        : queue_(std::move(queue)), channel_(channel)
    {
    }

    // A remote call enters here on an ORB thread, a collocated one on the caller's own thread. The
    // job captures request by reference, which relies on post returning only once the job has run
    // or been given up.
    void invoke(CORBA::ServerRequest_ptr request) override
    {
        // NotRun means answer never started, so COMPLETED_NO tells the client the truth.
        if (queue_->post(channel_, [&] { answer(request); }) == HandOff::Outcome::NotRun)
            throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO);
    }

    char *_primary_interface(const PortableServer::ObjectId &, PortableServer::POA_ptr) override
    {
        // The caller frees the returned string, so it must be a heap copy and not kCalcId itself.
        return CORBA::string_dup(kCalcId);
    }

    // Written on the owner thread only, read there after serving.
    std::vector<std::thread::id> answeredOn;

private:
    // Usable only after request->arguments has filled the list. A value that cannot be read as a
    // long becomes BAD_PARAM instead of passing as 0.
    static CORBA::Long readLong(CORBA::NVList_ptr list, CORBA::ULong i)
    {
        CORBA::Long v = 0;
        AnyReader in(*list->item(i)->value());
        if (!in.get(v))
            throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
        return v;
    }

    static void setResult(CORBA::ServerRequest_ptr request, CORBA::Long v)
    {
        CORBA::Any result;
        AnyWriter(result, CORBA::_tc_long).put(v);
        request->set_result(result);
    }

    void answer(CORBA::ServerRequest_ptr request)
    {
        answeredOn.push_back(std::this_thread::get_id());
        const std::string name = request->operation();
        CORBA::OperationDef_var op = tessarin::test::calcOperation(name.c_str());
        // The list carries each parameter's type and direction, which the ORB needs to decode the
        // request body.
        CORBA::NVList_ptr list = tessarin::orb::createOperationList(testOrb(), op);
        // Decodes the in and inout values into the list, so it has to precede every read below and
        // the setting of a result or exception.
        request->arguments(list); // the request owns the list now
        if (name == "add") {
            setResult(request, readLong(list, 0) + readLong(list, 1));
        } else if (name == "mix") {
            // The list follows the IDL order: a at 0, the out string at 1, the inout double at 2.
            // Out values are written into the list's own Anys, from which the ORB marshals the
            // reply; c is read before its slot is overwritten.
            const CORBA::Long a = readLong(list, 0);
            CORBA::Double c = 0;
            AnyReader(*list->item(2)->value()).get(c);
            AnyWriter(*list->item(1)->value(), CORBA::_tc_string)
                .from_string(orbtest::mixText(a).c_str(), 0);
            AnyWriter(*list->item(2)->value(), CORBA::_tc_double).put(orbtest::mixInout(c));
            setResult(request, orbtest::mixResult(a));
        } else if (name == "fail") {
            // A user exception travels as an Any of its own type, with the members written in
            // order between begin and end: the number the client sent, then the reason.
            CORBA::Any failure;
            AnyWriter out(failure, OrbTest::_tc_Failure);
            out.except_put_begin("IDL:OrbTest/Failure:1.0");
            out.put(readLong(list, 0));
            out.from_string(orbtest::failReason(), 0);
            out.except_put_end();
            request->set_exception(failure);
        } else if (name == "echo") {
            AnyReader in(*list->item(0)->value());
            // The length comes first and sizes the buffer, so the octets are copied in one block
            // instead of one by one.
            CORBA::ULong n = 0;
            in.seq_get_begin(n);
            std::string data(n, '\0');
            in.get_octets(&data[0], n);
            CORBA::Any result;
            AnyWriter out(result, OrbTest::_tc_Bytes);
            out.seq_put_begin(n);
            out.put_octets(data.data(), n);
            out.seq_put_end();
            request->set_result(result);
        }
    }

    std::shared_ptr<HandOff> queue_;
    HandOff::Channel channel_;
};

class ServedObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        poa_ = tessarin::orb::rootPoa(testOrb());
        channel_ = queue_->openChannel();
        // The servant shares the queue, so the queue lives on for as long as the POA keeps the
        // servant.
        servant_ = new DynamicCalc(queue_, channel_);
        ref_ = tessarin::orb::activateWithType(poa_, kCalcId, servant_);
        // Drops the reference that new gave us. From here deactivation may destroy the servant, so
        // servant_ must not be used after it.
        servant_->_remove_ref(); // the POA holds the servant now
        ior_ = testOrb()->object_to_string(ref_);
    }

    // Runs after a test that has already withdrawn the object too, so it depends on repeated
    // deactivation being harmless.
    void TearDown() override { tessarin::orb::deactivate(poa_, ref_); }

    // Runs the client to its end while this (the owner) thread serves.
    std::string runClient(std::vector<std::string> commands)
    {
        std::vector<std::string> argv{TESSARIN_ORB_CALC_CLIENT, ior_.in()};
        argv.insert(argv.end(), commands.begin(), commands.end());
        tessarin::test::ChildProcess client(argv);
        // Serving has to come before wait(): blocking there first would leave the client's
        // requests queued with nobody to answer them, and neither process would finish.
        queue_->serve([&] { return !client.running(); }, std::chrono::milliseconds(10));
        EXPECT_EQ(client.wait(), 0) << client.stderrText();
        return client.stdoutText();
    }

    std::shared_ptr<HandOff> queue_ = std::make_shared<HandOff>();
    HandOff::Channel channel_ = 0;
    PortableServer::POA_var poa_;
    DynamicCalc *servant_ = nullptr; // owned by the POA
    CORBA::Object_var ref_;
    CORBA::String_var ior_;
};

TEST_F(ServedObject, ReferenceCarriesTheTypeId)
{
    EXPECT_EQ(tessarin::orb::typeIdOf(ref_), kCalcId);
    // Narrowing needs no call: the type id is the one asked for.
    OrbTest::Calc_var calc = OrbTest::Calc::_narrow(ref_);
    EXPECT_FALSE(CORBA::is_nil(calc));
}

TEST_F(ServedObject, ClientInAnotherProcessIsAnsweredOnTheOwnerThread)
{
    const std::string out = runClient({"add", "mix", "fail", "echo"});
    // Each command prints one line. The 100000 octets of echo go through the sequence cursor in
    // both directions, and mix returns its result, the out string and the changed inout value.
    EXPECT_EQ(out, "add 5\n"
                   "mix " +
                       std::to_string(orbtest::mixResult(5)) + " " + orbtest::mixText(5) +
                       " 3\n"
                       "fail 7 " +
                       orbtest::failReason() +
                       "\n"
                       "echo 100000 ok\n");
    // One entry per command, four in all; a call answered elsewhere or twice would show here.
    ASSERT_EQ(servant_->answeredOn.size(), 4u);
    for (const std::thread::id &id : servant_->answeredOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ServedObject, CollocatedCallOnTheOwnerThreadDoesNotWaitForItself)
{
    OrbTest::Calc_var calc = OrbTest::Calc::_narrow(ref_);
    // No serve loop is running, so a post that queued the job and waited would hang; it has to run
    // in place, giving 20 + 22 = 42.
    EXPECT_EQ(calc->add(20, 22), 42);
}

TEST_F(ServedObject, WithdrawnObjectAnswersObjectNotExist)
{
    tessarin::orb::deactivate(poa_, ref_);
    tessarin::orb::deactivate(poa_, ref_); // twice is harmless
    tessarin::orb::deactivate(poa_, CORBA::Object::_nil());
    // The IOR taken in SetUp still names the object, but the POA no longer has a servant for it,
    // so the refusal comes without invoke being entered.
    EXPECT_EQ(runClient({"add"}), "add OBJECT_NOT_EXIST\n");
}

TEST_F(ServedObject, RequestQueuedForAClosedChannelIsNeverDispatched)
{
    // Starts the client directly because runClient would serve the queue and answer the request.
    std::vector<std::string> argv{TESSARIN_ORB_CALC_CLIENT, ior_.in(), "add"};
    tessarin::test::ChildProcess client(argv);
    // The request waits for this thread, which is not serving yet.
    while (queue_->pending() == 0)
        std::this_thread::yield();
    // Closing gives up the waiting job: post returns NotRun, invoke throws, and the client gets
    // its reply. That is why wait() below can block without serving.
    queue_->closeChannel(channel_);
    EXPECT_EQ(client.wait(), 0) << client.stderrText();
    EXPECT_EQ(client.stdoutText(), "add OBJECT_NOT_EXIST\n");
    // The servant is still active here, so it can be inspected; an empty list proves answer never
    // ran.
    EXPECT_TRUE(servant_->answeredOn.empty());
}

} // namespace
