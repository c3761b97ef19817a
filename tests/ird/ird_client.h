// A tessarin-ird serving idl/everything.idl, idl/values.idl and
// examples/idl/calculator.idl,
// and this process's ORB pointed
// at it. Started on first use, stopped at exit.
#pragma once

#define ENABLE_CLIENT_IR_SUPPORT
#include <omniORB4/CORBA.h>

#include "process.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarin::test {

class IrdClient {
public:
    static IrdClient &instance();

    CORBA::ORB_ptr orb() { return orb_; }
    CORBA::Repository_ptr repository() { return repository_; }
    IrdServer &server() { return *server_; }

    // lookup_id narrowed to T; fails the test when the id is not there.
    template <class T> typename T::_var_type find(const char *id)
    {
        CORBA::Contained_var c = repository_->lookup_id(id);
        typename T::_var_type result = T::_narrow(c);
        if (CORBA::is_nil(result))
            throw std::runtime_error(std::string("not in the repository: ") + id);
        return result;
    }

    ~IrdClient();

private:
    IrdClient();
    std::unique_ptr<IrdServer> server_;
    CORBA::ORB_var orb_;
    CORBA::Repository_var repository_;
};

std::string testIdl(const std::string &name);

// Fails the test unless `call` raises the system exception E with `minor`,
// completed NO: the repository's refusals carry named minor codes.
template <class E, class F> void expectRefusal(F call, CORBA::ULong minor)
{
    try {
        call();
        ADD_FAILURE() << "no system exception";
    } catch (const E &e) {
        EXPECT_EQ(e.minor(), minor);
        EXPECT_EQ(e.completed(), CORBA::COMPLETED_NO);
    }
}

} // namespace tessarin::test
