#include "fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace hostiletest {

std::string idlPath()
{
    return std::string(TESSARIN_HOSTILE_IDL_DIR) + "/hostile.idl";
}

SilentPort::SilentPort()
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = tessarin::test::freePort();
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            port_ = port;
    }
    if (port_ == 0 || listen(fd_, 64) != 0)
        throw std::runtime_error("no silent port");
}

SilentPort::~SilentPort()
{
    close(fd_);
}

Peer::Peer(const std::string &endpoint, const std::string &publish)
{
    std::vector<std::string> argv{TESSARIN_HOSTILE_PEER, dir_.path(), "-ORBendPoint",
                                  endpoint.empty() ? "giop:tcp:127.0.0.1:" : endpoint};
    if (!publish.empty())
        argv.insert(argv.end(), {"-ORBendPointPublish", publish});
    process_ = tessarin::test::startServer(argv, dir_.file("peer.ior"));
    ior_ = tessarin::test::readIor(dir_.file("peer.ior"));
    nulIor_ = tessarin::test::readIor(dir_.file("nul.ior"));
}

Peer::~Peer() = default;

Settings limitedSettings(int repositoryPort)
{
    Settings settings = tessarin::test::repositorySettings(repositoryPort);
    settings.values["tessarin.CallTimeout"] = std::to_string(kTimeoutMs);
    settings.values["tessarin.ConnectTimeout"] = std::to_string(kTimeoutMs);
    return settings;
}

World::World(std::map<std::string, std::string> changes) : ird({idlPath()})
{
    Settings settings = limitedSettings(ird.port());
    for (auto &[key, value] : changes) {
        const auto at = value.find("@SILENT@");
        if (at != std::string::npos)
            value.replace(at, 8, std::to_string(silent.port()));
        settings.values[key] = value;
    }
    host = tessarin::test::hostWithModule(TESSARIN_MODULE_PATH, settings);
}

Value HostileTest::proxy(const std::string &ior)
{
    Value object = request_->create("TessarinObject", {Value::of(ior)});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    return object;
}

std::string HostileTest::failing(Value &object, const std::string &method, std::vector<Value> args)
{
    request_->callMethod(object, method, args);
    std::vector<std::string> got = warnings();
    EXPECT_EQ(got.size(), 1u) << "calling " << method;
    return got.empty() ? std::string() : got.front();
}

Value HostileTest::call(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
    return result;
}

} // namespace hostiletest
