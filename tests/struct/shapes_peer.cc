// A static-skeleton omniORB server of StructTest::Shapes for the struct tests.
// usage: struct_shapes_peer --ior-file FILE [ORB options]
// Serves until SIGTERM or SIGINT.
#include <sstream>
#include <string>

#include "peer_main.h"
#include "shapes.hh"

namespace {

std::string text(const StructTest::Point &p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// The servant keeps no state, so a result depends on the arguments alone and the order of calls
// does not matter.
class Shapes : public POA_StructTest::Shapes {
public:
    StructTest::Point mirror(const StructTest::Point &p) override
    {
        // The coordinates are swapped, (1,2) giving (2,1), so a reply that merely echoed its
        // argument would be noticed.
        StructTest::Point m;
        m.x = p.y;
        m.y = p.x;
        return m;
    }

    char *show(const StructTest::Labelled &l) override
    {
        std::ostringstream out;
        out << "label=" << l.label.in() << " where=" << text(l.where) << " path=";
        // Points follow one another without a separator: (1,2) and (3,4) give "path=(1,2)(3,4)",
        // and an empty path leaves nothing after the equals sign.
        for (CORBA::ULong i = 0; i < l.path.length(); ++i)
            out << text(l.path[i]);
        out << " weight=" << l.weight << " shown=" << (l.shown ? "true" : "false");
        // The caller frees the result with the ORB's string functions, so it must come from
        // string_dup.
        return CORBA::string_dup(out.str().c_str());
    }

    StructTest::PointSeq *line(CORBA::Long n) override
    {
        // The sequence passes to the caller, which releases it. For n = 3 it holds (0,0), (1,2)
        // and (2,4); for 0 it is empty.
        auto *points = new StructTest::PointSeq();
        points->length(static_cast<CORBA::ULong>(n));
        for (CORBA::Long i = 0; i < n; ++i) {
            (*points)[static_cast<CORBA::ULong>(i)].x = i;
            (*points)[static_cast<CORBA::ULong>(i)].y = 2 * i;
        }
        return points;
    }

    CORBA::Long total(const StructTest::PointSeq &points) override
    {
        CORBA::Long sum = 0;
        for (CORBA::ULong i = 0; i < points.length(); ++i)
            sum += points[i].x + points[i].y;
        return sum;
    }

    void scale(const StructTest::Point &p, StructTest::Point &doubled,
               StructTest::Point &moved) override
    {
        doubled.x = 2 * p.x;
        doubled.y = 2 * p.y;
        // doubled is only written, while moved is read first: p = (1,2) with moved = (5,6) gives
        // doubled = (2,4) and moved = (6,7).
        moved.x += 1;
        moved.y += 1;
    }

    StructTest::Labelled *makeLabelled(const char *label) override
    {
        auto *l = new StructTest::Labelled();
        l->label = label;
        l->where.x = 7;
        l->where.y = 8;
        // The length has to be set before the elements are indexed.
        l->path.length(2);
        l->path[0].x = 1;
        l->path[0].y = 2;
        l->path[1].x = 3;
        l->path[1].y = 4;
        l->weight = 2.5;
        l->shown = true;
        return l;
    }

    CORBA::Long weigh(const StructTest::Link &l) override
    {
        // The sign reports whether the reference arrived: weight 5 gives 5 with a target and -5
        // with a nil one.
        return CORBA::is_nil(l.target) ? -l.weight : l.weight;
    }

    void refuse(CORBA::Long code) override
    {
        // Zero selects the exception without members. Other codes, negative ones included, travel
        // in Refused, as 7 does with the reason "refused 7".
        if (code == 0)
            throw StructTest::Empty();
        throw StructTest::Refused(code, ("refused " + std::to_string(code)).c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    return tessarin::test::serveOne<Shapes>(argc, argv, "struct_shapes_peer");
}
