/*
 * Keeps one process-wide host with the module linked in and gives each fuzz input its own request
 * on it. The first call to host() builds the host, and later calls return the same one. Input
 * opens a request there, and its destructor ends it and aborts if blocks remain. mayConnect() is a
 * separate text filter, which touches neither.
 */
#include "fuzz_world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "module/entry.h"
#include "process.h"

namespace tessarin::fuzz {

tessarin::host::Host &host(const char *idl, const std::map<std::string, std::string> &values)
{
    // Declared before the host so that static destruction, running in reverse, removes the host
    // first.
    static std::unique_ptr<tessarin::test::IrdServer> repository;
    static std::unique_ptr<tessarin::host::Host> made = [idl, &values] {
        tessarin::host::Settings settings;
        settings.values = values;
        if (idl) {
            repository = std::make_unique<tessarin::test::IrdServer>(std::vector<std::string>{idl});
            settings.values["tessarin.ORBIfaceRepoAddr"] =
                "inet:127.0.0.1:" + std::to_string(repository->port());
        }
        auto h = std::make_unique<tessarin::host::Host>(std::move(settings));
        std::string reason;
        if (!h->loadModule(&tessarin_module_entry, &reason)) {
            std::fprintf(stderr, "module did not load: %s\n", reason.c_str());
            std::abort();
        }
        return h;
    }();
    return *made;
}

Input::Input() : request_(std::make_unique<tessarin::host::Request>(host())) {}

Input::~Input()
{
    std::size_t warnings = request_->takeWarnings().size();
    // Ended explicitly because the request's own destructor would discard the leak counts.
    tessarin::host::Request::Leaks leaks = request_->end();
    if (leaks.bytes != 0 || leaks.blocks != 0) {
        std::fprintf(stderr, "fuzz: %zu bytes in %zu blocks left in the request allocator\n",
                     leaks.bytes, leaks.blocks);
        std::abort();
    }
    (void)warnings;
}

bool mayConnect(const std::string &text)
{
    // Lowercased so that mixed case such as "CorbaName:" matches too, anywhere in the text.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("corbaname") != std::string::npos;
}

} // namespace tessarin::fuzz
