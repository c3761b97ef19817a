// A static-stub OrbTest::Calc client in a process of its own. Runs each
// command named on the command line and prints one line per command:
//   add            "add 5"                       (add(2, 3))
//   mix            "mix <result> <b> <c>"        (mix(5, b, c = 1.5))
//   fail           "fail <code> <reason>"        (fail(7), expecting Failure)
//   echo           "echo <length> ok|bad"        (echo of 100000 bytes with NULs)
// A system exception prints "<command> <exception name>" instead.
// usage: orb_calc_client IOR command...
#include "orbtest.hh"

#include <cstring>
#include <iostream>
#include <string>

namespace {

void run(OrbTest::Calc_ptr calc, const std::string &command)
{
    if (command == "add") {
        const CORBA::Long sum = calc->add(2, 3);
        std::cout << "add " << sum << '\n';
    } else if (command == "mix") {
        CORBA::String_var b;
        CORBA::Double c = 1.5;
        CORBA::Long r = calc->mix(5, b.out(), c);
        std::cout << "mix " << r << ' ' << b.in() << ' ' << c << '\n';
    } else if (command == "fail") {
        try {
            calc->fail(7);
            std::cout << "fail returned\n";
        } catch (const OrbTest::Failure &f) {
            std::cout << "fail " << f.code << ' ' << f.reason.in() << '\n';
        }
    } else if (command == "echo") {
        OrbTest::Bytes data;
        data.length(100000);
        for (CORBA::ULong i = 0; i < data.length(); ++i)
            data[i] = static_cast<CORBA::Octet>(i % 7 == 0 ? 0 : i);
        OrbTest::Bytes_var back = calc->echo(data);
        const bool same = back->length() == data.length() &&
                          std::memcmp(back->get_buffer(), data.get_buffer(), data.length()) == 0;
        std::cout << "echo " << back->length() << (same ? " ok" : " bad") << '\n';
    } else {
        std::cout << command << " unknown\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: orb_calc_client IOR command...\n";
        return 2;
    }
    CORBA::Object_var obj = orb->string_to_object(argv[1]);
    OrbTest::Calc_var calc = OrbTest::Calc::_narrow(obj);
    if (CORBA::is_nil(calc)) {
        std::cout << "narrow nil\n";
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        try {
            run(calc, argv[i]);
        } catch (const CORBA::SystemException &e) {
            std::cout << argv[i] << ' ' << e._name() << '\n';
        }
        std::cout.flush();
    }
    orb->destroy();
    return 0;
}
