// A static-stub client of a served ServantTest::Worker. Reads the IOR from
// the file in argv[1] and runs the commands that follow, one line of output
// each, so that tests can compare what arrived with what the script sent:
//
//   mix A C      "mix result=R b=B c=C"
//   touch N      "touch ok"
//   describe S   "describe D"
//   risky N      "risky result=R" or "risky Refused reason=S code=N"
//   absent       "absent result=R"
//   level        "level result=R"
//   setlevel N   "setlevel ok"
//   isa ID       "isa ID true" or "isa ID false" (asks the object itself)
//   undeclared   "undeclared ok" (a dynamic request for an operation no IDL declares)
//
//   @FILE        switches to the object whose IOR is in FILE (no output)
//
// A system exception prints "<command> system <name> minor=0x<hex> completed=<n>".
// Before each call the line "> <command>" is printed and flushed.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "servant_test.hh"

namespace {

using Worker = ServantTest::Worker;
using WorkerPtr = ServantTest::Worker_ptr;

std::string run(WorkerPtr worker, const std::string &command, std::vector<std::string> &args,
                std::size_t &next)
{
    auto arg = [&]() -> std::string {
        if (next >= args.size())
            throw std::runtime_error("missing argument for " + command);
        return args[next++];
    };
    std::ostringstream out;
    out << command;
    if (command == "mix") {
        CORBA::Long a = std::stol(arg());
        CORBA::Double c = std::stod(arg());
        CORBA::String_var b;
        CORBA::Long r = worker->mix(a, b.out(), c);
        out << " result=" << r << " b=" << b.in() << " c=" << c;
    } else if (command == "touch") {
        worker->touch(std::stol(arg()));
        out << " ok";
    } else if (command == "describe") {
        CORBA::String_var d = worker->describe(arg().c_str());
        out << " " << d.in();
    } else if (command == "risky") {
        CORBA::Long n = std::stol(arg());
        try {
            CORBA::Long r = worker->risky(n);
            out << " result=" << r;
        } catch (const ServantTest::Refused &e) {
            out << " Refused reason=" << e.reason.in() << " code=" << e.code;
        }
    } else if (command == "absent") {
        out << " result=" << worker->absent();
    } else if (command == "level") {
        out << " result=" << worker->level();
    } else if (command == "setlevel") {
        worker->level(std::stol(arg()));
        out << " ok";
    } else if (command == "isa") {
        // A dynamic request, so that the object answers: the stub would
        // answer for the bases it knows itself.
        std::string id = arg();
        CORBA::Request_var request = worker->_request("_is_a");
        request->add_in_arg() <<= id.c_str();
        request->set_return_type(CORBA::_tc_boolean);
        request->invoke();
        if (CORBA::Exception *stored = request->env()->exception())
            stored->_raise();
        CORBA::Boolean answer = false;
        request->return_value() >>= CORBA::Any::to_boolean(answer);
        out << " " << id << (answer ? " true" : " false");
    } else if (command == "undeclared") {
        CORBA::Request_var request = worker->_request("undeclared");
        request->invoke();
        if (CORBA::Exception *stored = request->env()->exception())
            stored->_raise();
        out << " ok";
    } else {
        throw std::runtime_error("unknown command " + command);
    }
    return out.str();
}

// The Worker whose IOR is the first line of `path`; nil with a message when
// the reference is not one.
ServantTest::Worker_ptr workerFrom(CORBA::ORB_ptr orb, const std::string &path)
{
    std::ifstream file(path);
    std::string ior;
    std::getline(file, ior);
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    ServantTest::Worker_var worker = Worker::_narrow(obj);
    if (CORBA::is_nil(worker))
        std::cerr << path << ": not a ServantTest::Worker\n";
    return worker._retn();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: servant_client <ior-file> <command>...\n";
        return 2;
    }
    int orbArgc = 1;
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, argv);
    ServantTest::Worker_var worker = workerFrom(orb.in(), argv[1]);
    if (CORBA::is_nil(worker))
        return 1;
    std::vector<std::string> args(argv + 2, argv + argc);
    std::size_t next = 0;
    while (next < args.size()) {
        std::string command = args[next++];
        if (command[0] == '@') {
            worker = workerFrom(orb.in(), command.substr(1));
            if (CORBA::is_nil(worker))
                return 1;
            continue;
        }
        std::cout << "> " << command << std::endl;
        try {
            std::cout << run(worker.in(), command, args, next) << std::endl;
        } catch (const CORBA::SystemException &e) {
            std::cout << command << " system " << e._name() << " minor=0x" << std::hex << e.minor()
                      << std::dec << " completed=" << e.completed() << std::endl;
        }
    }
    orb->destroy();
    return 0;
}
