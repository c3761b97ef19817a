// The per-thread state: the thread's ORB, Interface Repository and pending
// exception.
#include <string>

#include "framework/zppexception.h"
#include "orb/fork.h"
#include "orb/options.h"
#include "state/corba_guard.h"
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
            started = tessarin::orb::initOrb(buildOrbOptions(settings), buildOrbLimits(settings));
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
    if (CORBA::is_nil(orb_))
        throw ZppError("No ORB available", __FILE__, __LINE__);
    return orb_.in();
}

CORBA::Repository_ptr TessarinGlobals::repository()
{
    // The probe is the first request after a pause: the one that meets a
    // connection the repository closed meanwhile.
    if (!CORBA::is_nil(repository_) &&
        !readingAgainOnce([&] { return repository_->_non_existent(); }))
        return repository_.in();
    CORBA::Repository_var narrowed;
    if (const char *embedded = embeddedRepositorySetting()) {
        narrowed = embeddedRepository(orb(), embedded);
    } else {
        CORBA::Object_var object = orb()->resolve_initial_references("InterfaceRepository");
        narrowed = CORBA::Repository::_narrow(object.in());
    }
    if (narrowed.in() != repository_.in())
        repository_ = narrowed._retn();
    if (CORBA::is_nil(repository_))
        throw ZppError("No interface repository available", __FILE__, __LINE__);
    return repository_.in();
}

CORBA::Any &TessarinGlobals::pendingException()
{
    if (!pendingException_)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return *pendingException_;
}

std::shared_ptr<tessarin::orb::HandOff> TessarinGlobals::handOff()
{
    // Made on the calling thread, which current() guarantees is this
    // state's own: that thread is the queue's owner.
    if (!handOff_)
        handOff_ = std::make_shared<tessarin::orb::HandOff>();
    return handOff_;
}
