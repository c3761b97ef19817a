// A static-stub client of a served StructTest::Shapes object for the struct
// tests. usage: struct_served_client IOR [ORB options]
// Prints one line per call; exits 0 when every call got an answer.
#include "shapes.hh"

#include <iostream>
#include <string>

namespace {

std::string refuse(StructTest::Shapes_ptr shapes, CORBA::Long code)
{
    try {
        shapes->refuse(code);
        return "returned";
    } catch (const StructTest::Refused &e) {
        return "Refused " + std::to_string(e.code) + " " + e.reason.in();
    } catch (const StructTest::Empty &) {
        return "Empty";
    }
}

} // namespace

int main(int argc, char **argv)
{
    try {
        CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: struct_served_client IOR [ORB options]\n";
            return 2;
        }
        CORBA::Object_var obj = orb->string_to_object(argv[1]);
        StructTest::Shapes_var shapes = StructTest::Shapes::_narrow(obj);
        std::cout << "refuse(0): " << refuse(shapes, 0) << "\n";
        std::cout << "refuse(7): " << refuse(shapes, 7) << "\n";
        std::cout << "refuse(0): " << refuse(shapes, 0) << "\n";
        StructTest::Point p;
        p.x = 1;
        p.y = 2;
        StructTest::Point m = shapes->mirror(p);
        std::cout << "mirror: " << m.x << " " << m.y << "\n";
        std::cout << "refuse(-1): " << refuse(shapes, -1) << "\n";
        orb->destroy();
        return 0;
    } catch (const CORBA::Exception &e) {
        std::cerr << "struct_served_client: " << e._name() << "\n";
        return 1;
    }
}
