/*
 * Checks the text that describe returns and print writes for CORBA exceptions. System exceptions
 * show their name, minor code and completion status, while user exceptions show their repository
 * id. The table throws its exceptions locally; the last test gets one from a connection that
 * really fails.
 */
#include "orb/exceptions.h"
#include "orb_fixture.h"
#include "orbtest.hh"
#include "process.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

using tessarin::orb::describe;

struct Row {
    const char *expected;
    std::function<void()> raise;
};

TEST(Describe, NamesMinorAndCompletionOrTheRepositoryId)
{
    // The minor 0x12345 has no symbolic name here and so is expected in hex. A Failure inside an
    // UnknownUserException must read like a direct one, by its own id and not the wrapper's.
    const Row rows[] = {
        {"TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)",
         [] { throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO); }},
        {"COMM_FAILURE (minor COMM_FAILURE_UnMarshalResults, completed YES)",
         [] {
             throw CORBA::COMM_FAILURE(omni::COMM_FAILURE_UnMarshalResults, CORBA::COMPLETED_YES);
         }},
        {"BAD_PARAM (minor 0x12345, completed MAYBE)",
         [] { throw CORBA::BAD_PARAM(0x12345, CORBA::COMPLETED_MAYBE); }},
        {"IDL:OrbTest/Failure:1.0", [] { throw OrbTest::Failure(3, "no"); }},
        {"IDL:OrbTest/Failure:1.0",
         [] {
             CORBA::Any *any = new CORBA::Any; // the exception takes it
             *any <<= OrbTest::Failure(3, "no");
             throw CORBA::UnknownUserException(any);
         }},
        {"IDL:omg.org/PortableServer/POA/ObjectNotActive:1.0",
         [] { throw PortableServer::POA::ObjectNotActive(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        try {
            row.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const CORBA::Exception &e) {
            // Caught by base reference, so describe has to find the concrete type itself.
            EXPECT_EQ(describe(e), row.expected);
            std::ostringstream printed;
            tessarin::orb::print(printed, e);
            EXPECT_EQ(printed.str(), row.expected);
        }
    }
}

TEST(Describe, AConnectionRefusedByAClosedPort)
{
    CORBA::Object_var obj = tessarin::test::testOrb()->string_to_object(
        ("corbaloc::127.0.0.1:" + std::to_string(tessarin::test::freePort()) + "/Nobody").c_str());
    try {
        // Building the reference opens no connection; _non_existent is the first call that has to
        // reach the server.
        obj->_non_existent();
        ADD_FAILURE() << "a closed port answered";
    } catch (const CORBA::SystemException &e) {
        EXPECT_EQ(describe(e), "TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)");
    }
}

} // namespace
