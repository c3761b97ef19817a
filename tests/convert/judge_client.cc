// judge_client IOR_FILE [omniORB options]: a static-stub client of a served
// Extended::Judge. Prints one line per call, a refusal with its members.
#include <omniORB4/CORBA.h>

#include <fstream>
#include <iostream>
#include <string>

#include "extended.hh"

namespace {

// Reads up to the terminating zero, so text must not be null. Characters below 0x80 are copied as
// they are; the others become U+ and their value in decimal, which makes the label set by fill
// print as cafU+233.
std::string narrow(const CORBA::WChar *text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? std::string(1, static_cast<char>(*text))
                            : "U+" + std::to_string(static_cast<unsigned long>(*text));
    return out;
}

void fill(Extended::Sample &s, CORBA::LongLong id)
{
    s.id = id;
    s.big = 18446744073709551615ULL;
    s.label = CORBA::wstring_dup(L"caf\u00e9");
    s.t[0] = 7;
    s.t[1] = 8;
    s.t[2] = 9;
    s.c.number(3);
    // The type inserted follows from the C++ type of the operand, so the cast settles that a
    // CORBA::Long goes in.
    s.extra <<= static_cast<CORBA::Long>(1);
    s.price = Extended::Money("3.25");
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // Runs before the argument count is checked, because ORB_init takes the ORB options it
        // knows out of argc and argv and so leaves the file name as argv[1].
        CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: judge_client IOR_FILE [omniORB options]\n";
            return 2;
        }
        std::ifstream file(argv[1]);
        std::string ior;
        std::getline(file, ior);
        CORBA::Object_var object = orb->string_to_object(ior.c_str());
        Extended::Judge_var judge = Extended::Judge::_narrow(object.in());
        // 2 to the 40th does not fit in 32 bits: an argument cut to that width would arrive as 0.
        std::cout << "twice " << judge->twice(1LL << 40) << "\n";
        Extended::Sample small;
        fill(small, 5);
        Extended::Sample_var back = judge->check(small);
        std::cout << "check id=" << back->id << " label=" << narrow(back->label.in()) << "\n";
        Extended::Sample big;
        fill(big, 500);
        // Catches the declared refusal alone, so that the reject call still runs after it; another
        // CORBA exception goes to the outer handler and ends the client with 1.
        try {
            judge->check(big);
            std::cout << "check accepted\n";
        } catch (const Extended::Refused &e) {
            std::cout << "check Refused reason=" << e.reason.in() << " code=" << e.code
                      << " detail.id=" << e.detail.id
                      << " detail.label=" << narrow(e.detail.label.in())
                      << " detail.c=" << e.detail.c.number() << "\n";
        }
        try {
            judge->reject(-7, Extended::Point{1, 2});
            std::cout << "reject accepted\n";
        } catch (const Extended::Rejected &e) {
            std::cout << "reject Rejected reason=" << e.reason.in() << " code=" << e.code
                      << " where=" << e.where.x << "," << e.where.y << " t=" << e.t[0] << ","
                      << e.t[1] << "," << e.t[2] << "\n";
        }
        orb->destroy();
        return 0;
    } catch (const CORBA::Exception &e) {
        std::cout << "CORBA exception " << e._name() << "\n";
        return 1;
    }
}
