#include "state/failure_context.h"

#include <memory>
#include <utility>

#include "orb/options.h"
#include "state/globals.h"

namespace {

struct Noted {
    // Identifies the exception in flight: a rethrow keeps its address.
    const void *failure = nullptr;
    FailureContext context;
};

// Initial-exec: LeakSanitizer's tracer dies reading a dlopened library's
// dynamic TLS at exit. Freed with its thread: a served request's thread
// may note a context that no script takes.
thread_local std::unique_ptr<Noted> noted __attribute__((tls_model("initial-exec")));

void merge(std::string &into, const std::string &from)
{
    if (into.empty())
        into = from;
}

} // namespace

void noteFailureContext(const void *failure, const FailureContext &more) noexcept
{
    try {
        if (!noted)
            noted = std::make_unique<Noted>();
        if (noted->failure != failure)
            *noted = Noted{failure, {}};
        FailureContext &c = noted->context;
        merge(c.operation, more.operation);
        merge(c.typeId, more.typeId);
        merge(c.address, more.address);
        merge(c.repository, more.repository);
    } catch (...) {
        // Out of memory: the failure goes on without its context.
        noted.reset();
    }
}

void carryFailureContext(const void *from, const void *to) noexcept
{
    if (noted && noted->failure == from)
        noted->failure = to;
}

FailureContext takeFailureContext(const std::exception &failure) noexcept
{
    std::unique_ptr<Noted> taken = std::move(noted);
    if (!taken || taken->failure != &failure)
        return {};
    return std::move(taken->context);
}

std::string repositoryAddress()
{
    if (embeddedRepositorySetting())
        return "tessarin.EmbeddedRepository";
    OrbSettings settings = engineOrbSettings();
    for (auto [key, length] : {std::pair<const char *, uint>{"tessarin.ORBIfaceRepoAddr", 26},
                               {"tessarin.ORBIfaceRepoIOR", 25}}) {
        const char *value = settings.string(key, length);
        if (value && *value)
            return value;
    }
    return tessarin::orb::defaultRepositoryAddress();
}

FailureContext repositoryContext()
{
    FailureContext context;
    context.repository = repositoryAddress();
    return context;
}
