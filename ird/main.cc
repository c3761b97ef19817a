// tessarin-ird [--listen HOST:PORT] [--ior-file FILE] [-I DIR]... [-D NAME[=VALUE]]... FILE.idl...
// tessarin-ird --compile OUT [-I DIR]... [-D NAME[=VALUE]]... FILE.idl...
#include "ird/embedded.h"
#include "ird/server.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const char kUsage[] = "usage: tessarin-ird [--listen HOST:PORT] [--ior-file FILE] [-I DIR]... "
                      "[-D NAME[=VALUE]]... FILE.idl...\n"
                      "       tessarin-ird --compile OUT [-I DIR]... [-D NAME[=VALUE]]... "
                      "FILE.idl...\n";

[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "tessarin-ird: " << problem << "\n" << kUsage;
    std::exit(2);
}

void parseListen(const std::string &text, tessarin::ird::ServerOptions &options)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        usage("--listen wants HOST:PORT, not \"" + text + "\"");
    std::string port = text.substr(colon + 1);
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
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : ".";
    std::string folder = program.substr(0, program.rfind('/') + 1);
    return folder + "../share/tessarin/ird";
}

tessarin::ird::ServerOptions parse(int argc, char **argv, std::string &compileTo)
{
    tessarin::ird::ServerOptions options;
    const char *backend = std::getenv("TESSARIN_IRD_BACKEND");
    options.idl.backendDir = backend && *backend ? backend : backendBesideProgram();
    if (const char *omniidl = std::getenv("TESSARIN_OMNIIDL"); omniidl && *omniidl)
        options.idl.omniidl = omniidl;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
            compileTo = value(arg);
        else if (arg == "--ior-file")
            options.iorFile = value(arg);
        else if (arg.rfind("-I", 0) == 0)
            options.idl.includes.push_back(value("-I"));
        else if (arg.rfind("-D", 0) == 0)
            options.idl.defines.push_back(value("-D"));
        else if (arg == "-h" || arg == "--help") {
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

} // namespace

int main(int argc, char **argv)
{
    std::string compileTo;
    tessarin::ird::ServerOptions options = parse(argc, argv, compileTo);
    if (!compileTo.empty())
        return compile(options.idl, compileTo);
    return tessarin::ird::runServer(options);
}
