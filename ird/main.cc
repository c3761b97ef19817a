// tessarin-ird [--listen HOST:PORT] [--ior-file FILE] [-I DIR]... [-D NAME[=VALUE]]... FILE.idl...
// tessarin-ird --compile OUT [-I DIR]... [-D NAME[=VALUE]]... FILE.idl...
// tessarin-ird --php-stubs DIR [-I DIR]... [-D NAME[=VALUE]]... FILE.idl...
#include "ird/embedded.h"
#include "ird/php_stubs.h"
#include "ird/server.h"
#include "version.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const char kUsage[] = "usage: tessarin-ird [--listen HOST:PORT] [--ior-file FILE] [-I DIR]... "
                      "[-D NAME[=VALUE]]... FILE.idl...\n"
                      "       tessarin-ird --compile OUT [-I DIR]... [-D NAME[=VALUE]]... "
                      "FILE.idl...\n"
                      "       tessarin-ird --php-stubs DIR [-I DIR]... [-D NAME[=VALUE]]... "
                      "FILE.idl...\n"
                      "       tessarin-ird --version\n";

// Exits with status 2 and does not return, so callers carry on below it as if the bad case were
// gone.
[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "tessarin-ird: " << problem << "\n" << kUsage;
    std::exit(2);
}

// Splits at the last colon, so a host may contain colons itself: "[::1]:2809" gives host "[::1]"
// and port 2809. An empty host or an empty port is refused, and options stays untouched until both
// parts have passed.
void parseListen(const std::string &text, tessarin::ird::ServerOptions &options)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        usage("--listen wants HOST:PORT, not \"" + text + "\"");
    std::string port = text.substr(colon + 1);
    // The order matters: std::stoi runs only on one to five digits, so it can neither fail to
    // parse nor overflow. "65535" passes, "65536" fails the last test, and "123456" is stopped by
    // its length.
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
        std::stoi(port) > 65535)
        usage("bad port \"" + port + "\"");
    options.host = text.substr(0, colon);
    options.port = std::stoi(port);
}

// The omniidl back end: share/tessarin/ird beside the folder of this
// program, in a build folder as in an installation.
std::string backendBesideProgram()
{
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : ".";
    // Keeps the slash: "/usr/bin/tessarin-ird" gives "/usr/bin/". Where readlink failed, "." holds
    // no slash, rfind returns npos and npos + 1 wraps to 0, so the folder is empty and the result
    // is relative to the working directory.
    std::string folder = program.substr(0, program.rfind('/') + 1);
    return folder + "../share/tessarin/ird";
}

// Where to write instead of serving; an empty member means that mode was not asked for.
struct Outputs {
    std::string compileTo;
    std::string stubsTo;
};

// Environment settings are read first, and an empty variable counts as unset. Options are then
// handled strictly left to right, so --version or --help ends the program before anything after it
// is looked at.
tessarin::ird::ServerOptions parse(int argc, char **argv, Outputs &outputs)
{
    tessarin::ird::ServerOptions options;
    const char *backend = std::getenv("TESSARIN_IRD_BACKEND");
    options.idl.backendDir = backend && *backend ? backend : backendBesideProgram();
    if (const char *omniidl = std::getenv("TESSARIN_OMNIIDL"); omniidl && *omniidl)
        options.idl.omniidl = omniidl;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the text attached to the flag, else the next argument, moving the loop's own i
        // past it. "-Ifoo" and "-I foo" both give "foo". Long options pass the whole argument as
        // the flag, so they have no attached text and take the next argument, even one that begins
        // with a dash.
        auto value = [&](const std::string &flag) -> std::string {
            if (arg.size() > flag.size())
                return arg.substr(flag.size());
            if (i + 1 >= argc)
                usage(flag + " needs a value");
            return argv[++i];
        };
        if (arg == "--listen")
            parseListen(value(arg), options);
        else if (arg == "--compile")
            outputs.compileTo = value(arg);
        else if (arg == "--php-stubs")
            outputs.stubsTo = value(arg);
        else if (arg == "--ior-file")
            options.iorFile = value(arg);
        else if (arg.rfind("-I", 0) == 0)
            options.idl.includes.push_back(value("-I"));
        else if (arg.rfind("-D", 0) == 0)
            options.idl.defines.push_back(value("-D"));
        else if (arg == "--version") {
            std::cout << "tessarin-ird " << TESSARIN_VERSION << "\n";
            std::exit(0);
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-')
            usage("unknown option " + arg);
        else
            options.idl.files.push_back(arg);
    }
    if (options.idl.files.empty())
        usage("no IDL files given");
    return options;
}

// Writes the description that the server and an embedded repository load
// without running omniidl.
int compile(const tessarin::ird::IdlOptions &idl, const std::string &out)
{
    // compileIdl finishes before writeDescription is entered, so rejected IDL leaves an existing
    // output file as it was. IdlError derives from std::runtime_error, so its handler has to come
    // before the one for std::exception.
    try {
        tessarin::ird::writeDescription(out, tessarin::ird::compileIdl(idl));
        return 0;
    } catch (const tessarin::ird::IdlError &e) {
        std::cerr << e.what() << "tessarin-ird: nothing written, the IDL has errors" << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "tessarin-ird: " << e.what() << std::endl;
    }
    return 1;
}

// Writes PHP declarations of the IDL's definitions under `folder`; the
// TypeCodes the loader builds need an ORB, which serves nothing here.
int writeStubs(const tessarin::ird::IdlOptions &idl, const std::string &folder)
{
    // The ORB gets an empty argument list, as the command line belongs to this program alone.
    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr);
    int status = 1;
    try {
        // The temporary shared_ptr that parse returns lives to the end of this statement, which
        // keeps the contents alive while the stubs are written.
        tessarin::ird::writePhpStubs(
            *tessarin::ird::Contents::parse(tessarin::ird::loadDescription(idl), orb, 1), folder);
        status = 0;
    } catch (const tessarin::ird::IdlError &e) {
        std::cerr << e.what() << "tessarin-ird: nothing written, the IDL has errors" << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "tessarin-ird: " << e.what() << std::endl;
    } catch (const CORBA::Exception &e) {
        std::cerr << "tessarin-ird: " << e._name() << " while reading the IDL" << std::endl;
    }
    // Every handler above falls through to here, so the ORB is destroyed on failure too; status is
    // still 1 unless the stubs were written.
    orb->destroy();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Outputs outputs;
    tessarin::ird::ServerOptions options = parse(argc, argv, outputs);
    // --compile wins when --php-stubs is given as well, and both leave the listening address and
    // the IOR file unused.
    if (!outputs.compileTo.empty())
        return compile(options.idl, outputs.compileTo);
    if (!outputs.stubsTo.empty())
        return writeStubs(options.idl, outputs.stubsTo);
    return tessarin::ird::runServer(options);
}
