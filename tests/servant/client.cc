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
//   fail HOW     "fail result=R"
//   interface    "interface ID" (the object's own InterfaceDef, asked of the object)
//
// and on a ServantTest::Settings (after @FILE naming one):
//
//   get A        "get A=V" for name, serial, level, label, colour, origin (x,y), values (a,b,..)
//   set A V      "set A ok"; serial and label, which have no setter, by a dynamic request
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

// The repository stubs, for _get_interface.
#define ENABLE_CLIENT_IR_SUPPORT
#include "servant_test.hh"

namespace {

using Worker = ServantTest::Worker;

std::vector<CORBA::Long> longsOf(const std::string &text)
{
    std::vector<CORBA::Long> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stol(item));
    return out;
}

std::string attribute(ServantTest::Settings_ptr settings, const std::string &command,
                      const std::string &name, const std::string *value)
{
    static const char *hues[] = {"red", "green", "blue"};
    std::ostringstream out;
    out << command << " " << name;
    if (!value) {
        out << "=";
        if (name == "name") {
            CORBA::String_var v = settings->name();
            out << v.in();
        } else if (name == "serial") {
            out << settings->serial();
        } else if (name == "level") {
            out << settings->level();
        } else if (name == "label") {
            CORBA::String_var v = settings->label();
            out << v.in();
        } else if (name == "colour") {
            out << hues[settings->colour()];
        } else if (name == "origin") {
            ServantTest::Spot p = settings->origin();
            out << p.x << "," << p.y;
        } else if (name == "values") {
            ServantTest::Longs_var v = settings->values();
            for (CORBA::ULong i = 0; i < v->length(); ++i)
                out << (i ? "," : "") << v[i];
        } else {
            throw std::runtime_error("unknown attribute " + name);
        }
        return out.str();
    }
    if (name == "name") {
        settings->name(value->c_str());
    } else if (name == "level") {
        settings->level(std::stol(*value));
    } else if (name == "colour") {
        // A name that is no enumerator goes as ordinal 3, the count: what a
        // careless client sends.
        CORBA::ULong i = 0;
        while (i < 3 && *value != hues[i])
            ++i;
        settings->colour(static_cast<ServantTest::Hue>(i));
    } else if (name == "origin") {
        std::vector<CORBA::Long> xy = longsOf(*value);
        settings->origin(ServantTest::Spot{xy.at(0), xy.at(1)});
    } else if (name == "values") {
        std::vector<CORBA::Long> items = longsOf(*value);
        ServantTest::Longs v(static_cast<CORBA::ULong>(items.size()));
        v.length(static_cast<CORBA::ULong>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            v[static_cast<CORBA::ULong>(i)] = items[i];
        settings->values(v);
    } else {
        // No setter in the stubs: the request a careless client would send.
        CORBA::Request_var request = settings->_request(("_set_" + name).c_str());
        if (name == "serial")
            request->add_in_arg() <<= CORBA::Long(std::stol(*value));
        else
            request->add_in_arg() <<= value->c_str();
        request->invoke();
        if (CORBA::Exception *stored = request->env()->exception())
            stored->_raise();
    }
    out << " ok";
    return out.str();
}

std::string run(CORBA::Object_ptr object, const std::string &command,
                std::vector<std::string> &args, std::size_t &next)
{
    ServantTest::Worker_var worker = Worker::_unchecked_narrow(object);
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
    } else if (command == "fail") {
        out << " result=" << worker->fail(arg().c_str());
    } else if (command == "interface") {
        CORBA::InterfaceDef_var def = object->_get_interface();
        if (CORBA::is_nil(def)) {
            out << " nil";
        } else {
            CORBA::String_var id = def->id();
            out << " " << id.in();
        }
    } else if (command == "get" || command == "set") {
        ServantTest::Settings_var settings = ServantTest::Settings::_unchecked_narrow(object);
        std::string name = arg();
        std::string value = command == "set" ? arg() : std::string();
        return attribute(settings.in(), command, name, command == "set" ? &value : nullptr);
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

// The object whose IOR is the first line of `path`.
CORBA::Object_ptr objectFrom(CORBA::ORB_ptr orb, const std::string &path)
{
    std::ifstream file(path);
    std::string ior;
    std::getline(file, ior);
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    if (CORBA::is_nil(obj))
        std::cerr << path << ": not an object reference\n";
    return obj._retn();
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
    CORBA::Object_var current = objectFrom(orb.in(), argv[1]);
    if (CORBA::is_nil(current))
        return 1;
    std::vector<std::string> args(argv + 2, argv + argc);
    std::size_t next = 0;
    while (next < args.size()) {
        std::string command = args[next++];
        if (command[0] == '@') {
            current = objectFrom(orb.in(), command.substr(1));
            if (CORBA::is_nil(current))
                return 1;
            continue;
        }
        std::cout << "> " << command << std::endl;
        try {
            std::cout << run(current.in(), command, args, next) << std::endl;
        } catch (const CORBA::SystemException &e) {
            std::cout << command << " system " << e._name() << " minor=0x" << std::hex << e.minor()
                      << std::dec << " completed=" << e.completed() << std::endl;
        }
    }
    orb->destroy();
    return 0;
}
