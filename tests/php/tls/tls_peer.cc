// The C++ side of the TLS tests, with omniORB's SSL transport.
//   tls_peer DIR [TLS options] [omniORB options]: serves a Greeter, its IOR
//     in DIR/greeter.ior, until stopped.
//   tls_peer --call IOR [N] [TLS options] [omniORB options]: calls
//     hello("C++") once and prints the reply, or "NAME MINOR" of the system
//     exception; with N, N times after a warm-up, and prints nanoseconds
//     per call (bench/tls).
// TLS options: --ca FILE, --key FILE (certificate and key), --password TEXT
// (none: an unencrypted key),
// --verify 0|1|2 (none, when sent, required).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "orb/ssl_context.h"
#include "peer_main.h"
#include "tls_test.hh"

namespace {

class Greeter : public POA_TlsTest::Greeter {
public:
    char *hello(const char *who) override
    {
        return CORBA::string_dup((std::string("hello ") + who).c_str());
    }
};

// Takes the TLS options out of argv; the strings stay argv's.
void configureTls(int &argc, char **argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (valued && std::strcmp(argv[i], "--ca") == 0) {
            sslContext::certificate_authority_file = argv[++i];
        } else if (valued && std::strcmp(argv[i], "--key") == 0) {
            sslContext::key_file = argv[++i];
            // Without a password omniORB loads no key, 4.3 not with an
            // empty one either; an unencrypted key ignores it.
            if (!sslContext::key_file_password)
                sslContext::key_file_password = "unencrypted";
        } else if (valued && std::strcmp(argv[i], "--password") == 0) {
            sslContext::key_file_password = argv[++i];
        } else if (valued && std::strcmp(argv[i], "--verify") == 0) {
            const int level = std::atoi(argv[++i]);
            sslContext::verify_mode = level == 0 ? SSL_VERIFY_NONE
                                      : level == 1
                                          ? SSL_VERIFY_PEER
                                          : SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
}

int call(int argc, char **argv)
{
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4");
    try {
        CORBA::Object_var object = orb->string_to_object(argv[2]);
        TlsTest::Greeter_var greeter = TlsTest::Greeter::_narrow(object);
        const long n = argc >= 4 ? std::atol(argv[3]) : 0;
        if (n <= 0) {
            CORBA::String_var reply = greeter->hello("C++");
            std::cout << reply.in() << "\n";
        } else {
            for (long i = 0; i < n / 10 + 1; ++i)
                CORBA::String_var(greeter->hello("C++"));
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < n; ++i)
                CORBA::String_var(greeter->hello("C++"));
            const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
            std::cout << took.count() / n << "\n";
        }
    } catch (const CORBA::SystemException &e) {
        const char *minor = e.NP_minorString();
        std::cout << e._name() << " " << (minor ? minor : std::to_string(e.minor())) << "\n";
    }
    orb->destroy();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        configureTls(argc, argv);
        if (argc >= 3 && std::strcmp(argv[1], "--call") == 0)
            return call(argc, argv);
        tessarin::test::PeerServer server(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: tls_peer DIR | --call IOR [TLS options] [omniORB options]\n";
            return 2;
        }
        CORBA::Object_var greeter = server.activate(new Greeter);
        return server.serve({{greeter.in(), std::string(argv[1]) + "/greeter.ior"}});
    } catch (const CORBA::Exception &e) {
        std::cerr << "tls_peer: CORBA exception " << e._name() << "\n";
        return 1;
    }
}
