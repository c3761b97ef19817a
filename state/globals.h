// The per-thread state with the thread's ORB and Interface Repository, the
// module's options and the settings the ORB is started from.
#pragma once

#include <omniORB4/CORBA.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/zppmodule.h"
#include "orb/handoff.h"
#include "orb/options.h"

struct StructDescription;

// Opt-in behaviours, set by their settings' change handlers; all off by
// default.
struct TessarinOptions {
    bool extendedTypes = false;  // tessarin.ExtendedTypes: every IDL type converted
    bool exceptions = false;     // tessarin.Exceptions: failures thrown, not warned
    bool strictTypes = false;    // tessarin.StrictTypes: lossy conversions are TypeErrors
    bool nullReferences = false; // tessarin.NullReferences: nil references are null
};
const TessarinOptions &tessarinOptions();
// The settings' change handlers set them.
void setTessarinOptions(const TessarinOptions &options);

class TessarinGlobals : public ZppGlobals {
public:
    TessarinGlobals() = default;
    ~TessarinGlobals() override;

    // The calling thread's state: globals() of the module object.
    static TessarinGlobals *current();

    // The thread's ORB, started from the settings on first use. Borrowed.
    CORBA::ORB_ptr orb();
    // The thread's Interface Repository, resolved again when the cached one
    // no longer exists (asked at most once per cache TTL when the cache is
    // on, never for the embedded one). Borrowed. CORBA exceptions reach the
    // caller.
    CORBA::Repository_ptr repository();

    // ZppNullPointerException when none is pending.
    CORBA::Any &pendingException();
    bool hasPendingException() const { return pendingException_ != nullptr; }
    // Null clears.
    void setPendingException(std::unique_ptr<CORBA::Any> any)
    {
        pendingException_ = std::move(any);
    }
    // Hands the pending exception (or null) to the caller and clears it.
    std::unique_ptr<CORBA::Any> releasePendingException() { return std::move(pendingException_); }

    // Requests for the objects this thread serves, handed over by the ORB's
    // worker threads and answered inside tessarin_run and while the thread
    // waits for the reply of a call it made (bridge/invocation.cc). Made on
    // first use; closed with the state, which answers what still waits.
    std::shared_ptr<tessarin::orb::HandOff> handOff();
    // Whether handOff() has been made, without making it.
    bool hasHandOff() const { return handOff_ != nullptr; }

    // The struct and exception types described so far by the conversion
    // from CORBA that runs on this thread, null outside one
    // (convert/struct.cc).
    using StructDescriptions =
        std::unordered_map<std::string, std::shared_ptr<const StructDescription>>;
    StructDescriptions *&conversionStructs() { return conversionStructs_; }

private:
    void startOrb();
    bool repositoryStillUsable();

    CORBA::ORB_var orb_;
    CORBA::Repository_var repository_;
    bool repositoryEmbedded_ = false;
    std::chrono::steady_clock::time_point repositoryAskedAt_;
    std::unique_ptr<CORBA::Any> pendingException_;
    std::shared_ptr<tessarin::orb::HandOff> handOff_;
    StructDescriptions *conversionStructs_ = nullptr;
};

// How the ORB options read the settings: `string` gives null for a setting
// without value, `integer` reads it as an integer. Both take the key with
// its length counting the NUL.
struct OrbSettings {
    std::function<const char *(const char *key, uint length)> string;
    std::function<long(const char *key, uint length)> integer;
};
// The host's settings now in force.
OrbSettings engineOrbSettings();
// The ORB argument vector: "tessarin" followed by the options the settings
// ask for (at most 16 elements).
std::vector<std::string> buildOrbOptions(const OrbSettings &settings);
// The call and connect timeouts and the transports the settings allow.
tessarin::orb::Limits buildOrbLimits(const OrbSettings &settings);
// The TLS files, verification and endpoints the settings ask for.
tessarin::orb::Tls buildOrbTls(const OrbSettings &settings);

// tessarin.EmbeddedRepository, null when not set; and the repository it
// names, loaded on the first call (ZppError when it cannot be loaded). The
// caller owns the result.
const char *embeddedRepositorySetting();
CORBA::Repository_ptr embeddedRepository(CORBA::ORB_ptr orb, const char *setting);
