// The per-thread state: the thread's ORB, Interface Repository and pending
// exception.
#include <chrono>
#include <string>

#include "framework/zppexception.h"
#include "orb/fork.h"
#include "orb/options.h"
#include "state/corba_guard.h"
#include "state/descriptions.h"
#include "state/globals.h"
#include "state/repository_read.h"

TessarinGlobals::~TessarinGlobals()
{
    if (handOff_)
        handOff_->close();
    // See ~TessarinObject: a child forked after the ORB started leaves the
    // ORB's references alone.
    if (tessarin::orb::forkedAfterOrbStart()) {
        (void)repository_._retn();
        (void)orb_._retn();
    }
}

TessarinGlobals *TessarinGlobals::current()
{
    return static_cast<TessarinGlobals *>(ZppModule::instance()->globals());
}

void TessarinGlobals::startOrb()
{
    TESSARIN_CORBA_GUARD([&] {
        const OrbSettings settings = engineOrbSettings();
        CORBA::ORB_var started;
        try {
            started = tessarin::orb::initOrb(buildOrbOptions(settings), buildOrbLimits(settings),
                                             buildOrbTls(settings));
        } catch (const tessarin::orb::BadOption &e) {
            throw ZppError(e.what(), __FILE__, __LINE__);
        }
        if (started.in() != orb_.in())
            orb_ = started._retn();
    });
}

CORBA::ORB_ptr TessarinGlobals::orb()
{
    if (!CORBA::is_nil(orb_))
        return orb_.in();
    startOrb();
    // startOrb() returns no status, so the member itself tells whether an ORB was started.
    if (CORBA::is_nil(orb_))
        throw ZppError("No ORB available", __FILE__, __LINE__);
    return orb_.in();
}

bool TessarinGlobals::repositoryStillUsable()
{
    if (CORBA::is_nil(repository_))
        return false;
    // The embedded repository lives as long as the process's ORB; with the
    // cache a remote one is asked again once per TTL, not on every use.
    if (repositoryEmbedded_)
        return true;
    const long ttl = descriptionCacheTtl();
    const auto now = std::chrono::steady_clock::now();
    if (ttl > 0 && now - repositoryAskedAt_ < std::chrono::seconds(ttl))
        return true;
    // The probe is the first request after a pause: the one that meets a
    // connection the repository closed meanwhile.
    if (readingAgainOnce([&] { return repository_->_non_existent(); }))
        return false;
    repositoryAskedAt_ = now;
    return true;
}

CORBA::Repository_ptr TessarinGlobals::repository()
{
    if (repositoryStillUsable())
        return repository_.in();
    CORBA::Repository_var narrowed;
    const char *embedded = embeddedRepositorySetting();
    if (embedded) {
        narrowed = embeddedRepository(orb(), embedded);
    } else {
        CORBA::Object_var object = orb()->resolve_initial_references("InterfaceRepository");
        narrowed = CORBA::Repository::_narrow(object.in());
    }
    if (narrowed.in() != repository_.in())
        repository_ = narrowed._retn();
    if (CORBA::is_nil(repository_))
        throw ZppError("No interface repository available", __FILE__, __LINE__);
    repositoryEmbedded_ = embedded != nullptr;
    repositoryAskedAt_ = std::chrono::steady_clock::now();
    return repository_.in();
}

CORBA::Any &TessarinGlobals::pendingException()
{
    if (!pendingException_)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return *pendingException_;
}

namespace {

using tessarin::orb::HandOff;

std::shared_ptr<HandOff> makeHandOff()
{
#ifdef TESSARIN_SERVE_ON_ORB_THREAD
    // The ORB's thread works in the engine state of the waiting thread.
    return std::make_shared<HandOff>([] {
        tessarin_thread_state waiting{};
        tessarin_thread_state_get(&waiting);
        return HandOff::Runner([waiting](const HandOff::Job &job) {
            tessarin_thread_state_set(&waiting);
            struct Own {
                ~Own() { tessarin_thread_state_set(nullptr); }
            } own;
            job();
        });
    });
#else
    return std::make_shared<HandOff>();
#endif
}

} // namespace

std::shared_ptr<tessarin::orb::HandOff> TessarinGlobals::handOff()
{
    // Made on the calling thread, which current() guarantees is this
    // state's own: that thread is the queue's owner.
    if (!handOff_)
        handOff_ = makeHandOff();
    return handOff_;
}
